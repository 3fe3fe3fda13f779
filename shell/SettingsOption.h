// The command line's choice of a settings file: "--settings FILE" or "--settings=FILE".
#pragma once

#include <QList>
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
// unspelled holds the positions of parameters whose bytes the text lost (see below): such a
// file is an error of the command line, for it would name another file.
SettingsOption findSettingsOption(const QStringList& parameters,
                                  const QList<qsizetype>& unspelled = {});

// The positions, counted after the program's own path, of the parameters whose bytes do not come
// back from the text Qt reads them as (bytes that are not UTF-8, which become U+FFFD): a file
// name spelt from that text opens another file than the one named. argv as the application left
// it. Always empty on Windows, whose command line is text already.
QList<qsizetype> unspelledParameters(int argc, const char* const* argv);
