// Lookups by line number go through the piece table (a few dozen pieces for 100 MB).
#include "viewer/LineIndex.h"

#include <algorithm>

std::size_t LineIndex::pieceOf(qint64 line) const
{
    // The last piece whose first line is at or before line, skipping pieces without lines.
    auto it = std::upper_bound(pieces_.begin(), pieces_.end(), line,
                               [](qint64 l, const Piece& p) { return l < p.firstLine; });
    std::size_t i = std::size_t(it - pieces_.begin()) - 1;
    while (i > 0 && pieces_[i].starts.empty())
        --i;
    return i;
}

qint64 LineIndex::lineStart(qint64 line) const
{
    const Piece& p = pieces_[pieceOf(line)];
    return p.begin + p.starts[std::size_t(line - p.firstLine)];
}

qint64 LineIndex::lineNext(qint64 line) const
{
    return line + 1 < count_ ? lineStart(line + 1) : indexedEnd();
}

quint16 LineIndex::kind(qint64 line) const
{
    const Piece& p = pieces_[pieceOf(line)];
    return p.kinds[std::size_t(line - p.firstLine)];
}

quint32 LineIndex::time(qint64 line) const
{
    const Piece& p = pieces_[pieceOf(line)];
    return p.times[std::size_t(line - p.firstLine)];
}

qint64 LineIndex::lineAt(qint64 offset) const
{
    auto it = std::upper_bound(pieces_.begin(), pieces_.end(), offset,
                               [](qint64 o, const Piece& p) { return o < p.begin; });
    if (it == pieces_.begin())
        return 0;
    std::size_t i = std::size_t(it - pieces_.begin()) - 1;
    while (i > 0 && (pieces_[i].starts.empty() || pieces_[i].begin + pieces_[i].starts[0] > offset))
        --i;
    const Piece& p = pieces_[i];
    if (p.starts.empty())
        return 0;
    const auto rel = quint32(qMax<qint64>(0, offset - p.begin));
    auto s = std::upper_bound(p.starts.begin(), p.starts.end(), rel);
    if (s == p.starts.begin())
        return qMax<qint64>(0, p.firstLine - 1);
    return p.firstLine + (s - p.starts.begin()) - 1;
}

void LineIndex::append(IndexPiece&& piece)
{
    std::vector<quint16> map(piece.keys.size());
    for (std::size_t k = 0; k < piece.keys.size(); ++k)
        map[k] = kinds_.idOf(piece.keys[k]);
    std::vector<qint64> counts(std::size_t(kinds_.size()), 0);
    for (quint16& kind : piece.kinds) {
        kind = map[kind];
        ++counts[kind];
    }
    for (std::size_t id = 0; id < counts.size(); ++id) {
        if (counts[id])
            kinds_.addCount(quint16(id), counts[id]);
    }
    Piece p{count_,
            piece.begin,
            piece.end,
            std::move(piece.starts),
            std::move(piece.times),
            std::move(piece.kinds)};
    count_ += qint64(p.starts.size());
    pieces_.push_back(std::move(p));
}
