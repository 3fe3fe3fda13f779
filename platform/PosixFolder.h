// What the POSIX pieces share about folders: a new name in a folder is durable only once the
// folder itself is on disk.
#pragma once

#include <QString>

// fsync of the folder; 0, or the errno of the open or the sync that failed.
int syncFolder(const QString& folder);
