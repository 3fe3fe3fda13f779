// Writing a run's outcome (varnok-run.txt) beside the settings file it used, the way the log is
// replaced, with nothing of the password in it.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The address as the outcome file keeps it: an ssh:// address that parses as its parts
// (ssh://user@host[:port]), a telnet address that parses as typed, and any other text without
// what stands up to its last "@", where a password ("user:secret@") would be.
QString recordedAddress(const QString& fieldText);
// The status text with every copy of the address field's text in it (a refused address is
// quoted whole) replaced by its recorded form.
QString recordedStatus(const QString& status, const QString& fieldText);

// Puts bytes in place of the file at path in one durable step, as a merge replaces the log: a
// temporary file beside it, flushed, renamed over it, the folder synced; a run killed at any
// point leaves the old file whole. An existing file keeps its mode, owner and attributes; a new
// one gets the permission bits of modeOf (the settings file), 0600 when that is missing. Returns
// the system's reason when the file could not be written; the old file then stays.
std::optional<QString> replaceRunRecord(const QString& path, const QByteArray& bytes,
                                        const QString& modeOf);
