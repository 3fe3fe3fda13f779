// The running program's own file, as the system reports it for the running module.
#pragma once

#include <QString>

// The full path of the executable; empty when the system cannot say.
QString programFilePath();

// Whether the settings file may live in the program's folder: on POSIX a folder the user can
// write, outside /usr (which holds read-only data even for root); on Windows always, since the
// system itself redirects a program's writes under a protected folder to a per-user store.
bool programFolderTakesSettings(const QString& folder);

// Where the file name begins in one of this system's paths: after the last "/" on POSIX, after
// the last "\", "/" or ":" on Windows; 0 when there is none.
qsizetype fileNameStart(const QString& path);
