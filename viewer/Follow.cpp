// Two small reads of the new file decide; nothing of the old file needs to be open any more.
#include "viewer/Follow.h"

FollowAnchor followAnchor(const LineIndex& index, const LogReader& reader)
{
    FollowAnchor a;
    for (qint64 line = index.lineCount() - 1; line >= 0; --line) {
        const quint16 kind = index.kind(line);
        if (kind != KindTable::Undated && kind != KindTable::Separator) {
            a.line = line;
            break;
        }
    }
    if (a.line < 0)
        return a;
    a.offset = index.lineStart(a.line);
    a.bytes = reader.bytes(a.offset, index.lineNext(a.line) - a.offset);
    a.head = reader.bytes(0, qMin(FollowHeadBytes, a.offset));
    const qint64 end = a.offset + a.bytes.size();
    a.tail = reader.bytes(qMax<qint64>(0, end - FollowTailBytes), qMin(FollowTailBytes, end));
    if (a.bytes.isEmpty())
        a.line = -1;
    return a;
}

qint64 firstNewLine(const FollowAnchor& anchor, const LogReader& fresh)
{
    if (anchor.line < 0 || fresh.size() < anchor.offset + anchor.bytes.size())
        return -1;
    if (fresh.bytes(0, anchor.head.size()) != anchor.head)
        return -1;
    const qint64 end = anchor.offset + anchor.bytes.size();
    if (fresh.bytes(end - anchor.tail.size(), anchor.tail.size()) != anchor.tail)
        return -1;
    // A line that ended in CR, or not at all, may go on in the new file (CR LF, more text).
    const bool whole =
        anchor.bytes.endsWith('\n') || (anchor.bytes.endsWith('\r') && fresh.bytes(end, 1) != "\n");
    return whole ? anchor.line + 1 : anchor.line;
}
