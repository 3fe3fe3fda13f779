// The notice the window gives when the settings file named with --settings cannot be read: the
// whole text, which the status field has no room for, and what to do about it.
#pragma once

#include <QString>

class QWidget;

// The notice's text: the failure as the status field has it, then what to do.
QString settingsNoticeText(const QString& failure);
// Opens the notice beside parent without waiting for it: the window stays usable, and the notice
// goes with it.
void showSettingsNotice(QWidget* parent, const QString& failure);
