// The user's own configuration folder for Varnok, where the key and a redirected settings file
// live.
#pragma once

#include <QString>

// $XDG_CONFIG_HOME/varnok, or $HOME/.config/varnok when XDG_CONFIG_HOME is unset or not
// absolute; empty when neither variable gives a folder.
QString userConfigFolder();

// Makes the folder and every one missing on the way private (0700), as a configuration folder
// should be; true when it is a folder afterwards, else reason (when given) says why.
bool makePrivateFolder(const QString& folder, QString* reason = nullptr);
