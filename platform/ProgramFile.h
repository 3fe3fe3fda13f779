// The running program's own file, as the system reports it for the running module.
#pragma once

#include <QString>

// The full path of the executable; empty when the system cannot say.
QString programFilePath();

// Where the file name begins in one of this system's paths: after the last "/" on POSIX, after
// the last "\", "/" or ":" on Windows; 0 when there is none.
qsizetype fileNameStart(const QString& path);
