// The merge's note kept with the log file on POSIX: an extended attribute of the file, and the
// stamps (identity, size, times) that tell whether the file is still the one the note describes.
#pragma once

#include "platform/LogFileAccess.h"

#include <QByteArray>
#include <QByteArrayView>

// The attribute the note lives in. It describes one inode only, so it is never carried over to
// a replacing file with the file's other attributes.
constexpr char mergeNoteAttribute[] = "user.varnok.merge";

// The stamp of the file at fd; false on failure.
bool stampOf(int fd, LogFileAccess::Stamp& stamp);
// Whether the file system of fd stamps its files so that a note can be proved against them:
// a local file system with nanosecond times (ext4, XFS, btrfs, tmpfs).
bool notesProvable(int fd);
// The note at fd, or empty.
QByteArray noteOf(int fd);
// Waits until the system's file clock has passed modified, so that any later write stamps a
// different time; then the time now. False when the clock did not get there (or the time looks
// rounded to a coarser unit than the clock's: a write in the same unit would not show).
bool passModified(qint64 modified, qint64& now);
// Sets or removes the note at fd; false when the file system keeps no such attribute.
bool setNote(int fd, QByteArrayView note);
void removeNote(int fd);
