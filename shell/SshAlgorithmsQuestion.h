// The offer to allow, for one router, the older SSH algorithms it needs and is not offered.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Shows the router, what its offer lacks (the trace's lines) and the setting that allows it;
// true only when the user allows it (Escape and the title bar's close say no).
bool askToAllowSshAlgorithms(QWidget* parent, const QString& router, const QStringList& missing,
                             const QString& setting);
