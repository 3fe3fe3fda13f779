// Recognising the unattended-run switch "/Auto" among the command-line parameters.
#pragma once

#include <QByteArray>
#include <QStringList>

// The first five bytes of the parameter equal "/Auto" with only a-z folded to A-Z.
bool isAutoSwitch(const QByteArray& parameter);
// The parameters after the program's own path, scanned in order up to the first match.
bool hasAutoSwitch(const QStringList& parameters);
