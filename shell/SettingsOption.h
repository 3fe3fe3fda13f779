// The command line's choice of a settings file: "--settings FILE" or "--settings=FILE".
#pragma once

#include <QString>
#include <QStringList>

struct SettingsOption {
    bool given = false;
    // As written on the command line; empty when error is set.
    QString file;
    // The option was used wrongly (no file after it, or given twice): the text to show.
    QString error;
    // Every other parameter, in order: what the "/Auto" scan looks at. The FILE after
    // "--settings" is a name, not a switch, so "--settings /automation/branch1.ini" starts no
    // unattended run.
    QStringList others;
};

// The parameters after the program's own path. The parameter after "--settings" is the file,
// as getopt takes an option's argument, unless it is a bare "/Auto" switch ("/Auto", "/autorun":
// no folder, no extension), which stays a switch and leaves the option without a file.
SettingsOption findSettingsOption(const QStringList& parameters);
