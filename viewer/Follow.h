// Following the log when a fetch replaces it: does the new file carry on from the old one?
// A merge keeps every line before its anchor (the newest dated line) byte for byte and adds the
// new lines after it, so the old file's last dated line, at the same offset with the same bytes,
// and the same first bytes of the file tell a continued log from a shrunk or unrelated one.
#pragma once

#include "platform/LogReader.h"
#include "viewer/LineIndex.h"

#include <QByteArray>

struct FollowAnchor {
    qint64 line = -1; // the old file's last dated line, -1 when it has none
    qint64 offset = 0;
    QByteArray bytes; // that line with its line end
    QByteArray head;  // the first bytes of the file, up to that line
    QByteArray tail;  // the last bytes up to the end of that line, that line included
};

constexpr qint64 FollowHeadBytes = 4096;
constexpr qint64 FollowTailBytes = 64 << 10;

FollowAnchor followAnchor(const LineIndex& index, const LogReader& reader);

// The first line of the new file that the old one did not hold, or -1 when the new file does
// not carry on from the old one (it then simply reloads). Lines before it are the same lines
// with the same numbers, ending where they ended, so their index can be kept as it is: the
// anchor line itself only when its line end is whole in both files.
qint64 firstNewLine(const FollowAnchor& anchor, const LogReader& fresh);
