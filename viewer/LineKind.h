// What one line of the log is: its kind (the message up to its first address or number) and the
// time of its stamp. Worked out from the line's first bytes only, so that the index never needs
// more than the head of a line, however long the line is.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace LineKind {

// The bytes of a line that decide its kind and time; longer lines are cut to this many.
constexpr qsizetype HeadBytes = 192;
// The longest kind key, cut at a word.
constexpr qsizetype KeyBytes = 48;

// Keys of the kinds every log has; no message gives these (a message key never starts with '(').
inline constexpr char UndatedKey[] = "(undated)";
inline constexpr char SeparatorKey[] = "(separator)";
inline QByteArray undatedKey()
{
    return QByteArray(UndatedKey);
}
inline QByteArray separatorKey()
{
    return QByteArray(SeparatorKey);
}

// The separator line: 40 "=" and nothing else.
bool isSeparator(QByteArrayView line);

// Seconds since 1970-01-01 of the stamp "YYYY/MM/DD hh:mm:ss" at the start of a line, read as
// written (no time zone), or 0 when the line has no whole stamp of digits or lies before 1970.
quint32 stampTime(QByteArrayView line);

// Writes the kind key of a line (its first bytes, up to its line end) to key and returns its
// length: a dated line's message with runs of three or more digits as "…" and cut before the
// first word that is a number or an address; undatedKey() or separatorKey() for the others.
qsizetype kindKey(QByteArrayView line, char (&key)[KeyBytes + 16]);

// Which bytes of a line decided its key: a line with the same bytes there, but for the digits
// of runs that became "…", has the same key, which the index then need not work out again.
struct KeySource {
    static constexpr int MaxRuns = 8;
    struct Run {
        qsizetype begin, end;
    };
    qsizetype end = 0;      // bytes [0, end) were looked at
    bool atLineEnd = false; // and the line ending at end was part of the decision
    int runs = 0;           // digit runs that became "…" (only the first MaxRuns are kept)
    Run run[MaxRuns];
};

// kindKey of a dated line (IsLogDateLine) that is no separator, and where its key came from.
qsizetype datedKindKey(QByteArrayView line, char (&key)[KeyBytes + 16], KeySource* source);

// The key as a QByteArray, for tests and the reference.
QByteArray kindKeyOf(QByteArrayView line);

} // namespace LineKind
