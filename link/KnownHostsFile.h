// The known_hosts file beside the settings: read for one host as it streams by, and a key added
// to it the way the log is replaced.
#pragma once

#include "link/KnownHosts.h"

#include <QString>
#include <optional>

// The host's lines of the file at path. A missing file is an empty one; a file that is there
// but is no regular file (a FIFO would hold the caller up, a folder has no lines), or that
// cannot be opened or read, is unreadable.
KnownHostsScan scanKnownHostsFile(const QString& path, const QByteArray& host);

// Adds one line (ending in a line feed) to the file in one durable step: the old bytes exactly,
// then a line feed when the last line had none (so that the new one is not glued onto it), then
// the line; written beside the file, flushed, renamed over it, the folder synced. An existing
// file keeps its mode, owner and attributes, a new one is 0600 (only the user may read it).
// Returns the system's reason when the file could not be written; the old one then stays.
std::optional<QString> addKnownHostsLine(const QString& path, const QByteArray& line);
