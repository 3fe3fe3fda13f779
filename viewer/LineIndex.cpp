// Lookups by line number go through the piece table (a thousand pieces for 1 GB).
#include "viewer/LineIndex.h"

#include <algorithm>

std::size_t LineIndex::pieceOf(qint64 line) const
{
    // The last piece whose first line is at or before line.
    auto it = std::upper_bound(pieces_.begin(), pieces_.end(), line,
                               [](qint64 l, const Entry& e) { return l < e.firstLine; });
    return it == pieces_.begin() ? 0 : std::size_t(it - pieces_.begin()) - 1;
}

qint64 LineIndex::lineStart(qint64 line) const
{
    const Entry& e = pieces_[pieceOf(line)];
    return e.piece->begin + e.piece->lines.start(std::size_t(line - e.firstLine));
}

qint64 LineIndex::lineNext(qint64 line) const
{
    return line + 1 < count_ ? lineStart(line + 1) : indexedEnd();
}

quint16 LineIndex::kind(qint64 line) const
{
    const Entry& e = pieces_[pieceOf(line)];
    return e.piece->kindOf[e.piece->lines.kind(std::size_t(line - e.firstLine))];
}

quint32 LineIndex::time(qint64 line) const
{
    const Entry& e = pieces_[pieceOf(line)];
    return e.piece->lines.time(std::size_t(line - e.firstLine));
}

qint64 LineIndex::lineAt(qint64 offset) const
{
    auto it = std::upper_bound(pieces_.begin(), pieces_.end(), offset,
                               [](qint64 o, const Entry& e) { return o < e.firstStart; });
    if (it == pieces_.begin())
        return 0;
    const Entry& e = *(it - 1);
    // A piece's starts are within 32 bits of its beginning; a long line may reach far beyond.
    const auto rel = quint32(qMin<qint64>(offset - e.piece->begin, 0xFFFFFFFF));
    return e.firstLine + qint64(e.piece->lines.startsUpTo(rel)) - 1;
}

IndexPiece packPiece(qint64 begin, qint64 end, const std::vector<quint32>& starts,
                     const std::vector<quint32>& times, const std::vector<quint16>& kinds,
                     std::vector<QByteArray> keys)
{
    IndexPiece piece;
    piece.begin = begin;
    piece.end = end;
    piece.lines.pack(starts.data(), times.data(), kinds.data(), starts.size());
    piece.keys = std::move(keys);
    piece.counts.assign(piece.keys.size(), 0);
    for (quint16 kind : kinds)
        ++piece.counts[kind];
    return piece;
}

void LineIndex::append(IndexPiece&& piece)
{
    if (piece.end > piece.begin)
        endsAtLineEnd_ = piece.endsAtLineEnd;
    end_ = qMax(end_, piece.end);
    if (piece.lines.empty())
        return; // a stretch inside one long line: only the end moves
    auto p = std::make_shared<Piece>();
    p->begin = piece.begin;
    p->end = piece.end;
    p->kindOf.resize(piece.keys.size());
    for (std::size_t k = 0; k < piece.keys.size(); ++k) {
        p->kindOf[k] = kinds_.idOf(piece.keys[k]);
        kinds_.addCount(p->kindOf[k], piece.counts[k]);
    }
    p->kindCount = std::move(piece.counts);
    p->lines = std::move(piece.lines);
    const qint64 firstStart = p->begin + p->lines.start(0);
    pieces_.push_back({count_, firstStart, std::move(p)});
    count_ += qint64(pieces_.back().piece->lines.size());
}

std::shared_ptr<const LineIndex::Piece> LineIndex::cut(const Piece& piece, std::size_t lines)
{
    auto p = std::make_shared<Piece>();
    p->begin = piece.begin;
    p->end = piece.begin + piece.lines.start(lines);
    p->lines = piece.lines.first(lines);
    p->kindOf = piece.kindOf;
    p->kindCount.assign(piece.kindCount.size(), 0);
    p->lines.forEach(0, lines, [&](std::size_t, quint16 kind, quint32) { ++p->kindCount[kind]; });
    return p;
}

LineIndex LineIndex::firstLines(qint64 n) const
{
    if (n >= count_)
        return *this;
    LineIndex copy;
    copy.kinds_ = kinds_;
    n = qMax<qint64>(0, n);
    const std::size_t keep = n > 0 ? pieceOf(n - 1) + 1 : 0; // pieces with a kept line
    copy.pieces_.assign(pieces_.begin(), pieces_.begin() + qsizetype(keep));
    copy.count_ = n;
    copy.end_ = lineStart(n);
    copy.endsAtLineEnd_ = true; // line n - 1 ended where line n starts
    // The kinds of every line dropped leave the counts, piece by piece.
    for (std::size_t p = keep > 0 ? keep - 1 : 0; p < pieces_.size(); ++p) {
        const Piece& piece = *pieces_[p].piece;
        const qint64 kept = qMax<qint64>(0, n - pieces_[p].firstLine);
        if (kept >= qint64(piece.lines.size()))
            continue;
        std::shared_ptr<const Piece> part = kept > 0 ? cut(piece, std::size_t(kept)) : nullptr;
        for (std::size_t k = 0; k < piece.kindOf.size(); ++k) {
            const qint64 left = part ? part->kindCount[k] : 0;
            copy.kinds_.addCount(piece.kindOf[k], left - piece.kindCount[k]);
        }
        if (part)
            copy.pieces_.back().piece = std::move(part);
    }
    return copy;
}

std::size_t LineIndex::heapBytes() const
{
    std::size_t bytes = pieces_.capacity() * sizeof(Entry);
    for (const Entry& e : pieces_)
        bytes += sizeof(Piece) + e.piece->lines.heapBytes() +
                 e.piece->kindOf.capacity() * sizeof(quint16) +
                 e.piece->kindCount.capacity() * sizeof(qint64);
    return bytes;
}
