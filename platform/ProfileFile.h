// The INI profile file read and written the way the Windows profile functions do it.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

// Names and values are byte strings in the file's code page (CP932).
//
// How a file is read:
// - "[name]" opens a section; what follows the "]" is ignored. Lines before the first section and
//   lines starting with ";" are never matched.
// - "key=value" lines; a line without "=" is a key without a value and reads as missing.
// - Section and key names are compared with the letters a to z folded, only in single-byte
//   characters, so the trail byte of a double-byte character is never folded.
// - Blanks (space, tab) around names and values are trimmed; a value then enclosed in matching
//   double or single quotes loses them.
// - The first matching section is the one used, and in it the first matching key.
// - Lines end in LF or CR LF.
using ProfileEntries = QList<QPair<QByteArray, QByteArray>>;

// --- On the text of a file, no file access ---

// The value of the key, uncut; nothing when the section or key is missing.
std::optional<QByteArray> findProfileValue(const QByteArray& text, const QByteArray& section,
                                           const QByteArray& key);

// The text after writing one key. An existing key keeps its line and its own spelling and gets
// "key=value"; a new key goes after the last non-blank line of its section; a new section goes at
// the end. Every line written gets CR LF; all other lines stay byte for byte. Nothing when the
// names or the value hold CR or LF (they would break the line apart) or a name is empty.
std::optional<QByteArray> withProfileValue(const QByteArray& text, const QByteArray& section,
                                           const QByteArray& key, const QByteArray& value);

// The text after writing the entries in order, each as withProfileValue does, one that cannot be
// written being left out; nothing, with the reason, when none could be.
std::optional<QByteArray> withProfileValues(const QByteArray& text, const QByteArray& section,
                                            const ProfileEntries& entries, QString& reason);

// How often a write tries again, 20 ms apart, while another run holds the file: two windows that
// close at once both save, the later one last.
inline constexpr int profileBusyRetries = 50;

// --- On a file ---

// The value uncut, or nothing when the file, section or key is missing or the file is unreadable.
std::optional<QByteArray> profileValue(const QString& path, const QByteArray& section,
                                       const QByteArray& key);

// Why an existing file cannot be read by the functions below, in the system's words (on Windows
// also a name the ANSI code page cannot spell); nothing when it can be read or does not exist.
// They themselves read such a file as a missing one.
std::optional<QString> profileReadProblem(const QString& path);

// The value (or the default) cut to at most bufferSize - 1 bytes, as a fixed buffer receives it.
QByteArray profileString(const QString& path, const QByteArray& section, const QByteArray& key,
                         const QByteArray& defaultValue, int bufferSize = 1024);

// The default when the key is missing or its value is empty. Otherwise an optional "+" or "-"
// and the decimal digits that follow it, up to the first other byte ("12abc" is 12, "abc" and
// "0x10" are 0), taken modulo 2^32 as the Windows conversion does.
qint32 profileInt(const QString& path, const QByteArray& section, const QByteArray& key,
                  qint32 defaultValue);
qint32 readProfileInt(const QByteArray& value);

// One key written; the same as writeProfileStrings with one entry.
bool writeProfileString(const QString& path, const QByteArray& section, const QByteArray& key,
                        const QByteArray& value);

// The entries written in order in one atomic rewrite; the file ends as after as many single
// writes, an entry that cannot be written (see withProfileValue) being left out. The rewrite is
// the log's own durable replacement: a new file is mode 0600 (on Windows the user's alone), an
// existing one keeps its owner, group, mode, ACL and attributes, a file with other names is
// replaced under all of them or not at all, and nothing is left beside it. False when nothing
// could be written (folder or file not writable, file present but unreadable or no regular file,
// held by another run throughout the retries); the file is then untouched, and reason, when
// given, receives the system's words for why.
// notes, when given, receives what the new file could not keep of the old one (its owner, its
// group, an attribute), one line each, for the trace; the write goes ahead regardless.
bool writeProfileStrings(const QString& path, const QByteArray& section,
                         const ProfileEntries& entries, QString* reason = nullptr,
                         QStringList* notes = nullptr);
