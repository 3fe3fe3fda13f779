// The index of the log: where each line starts, its kind and its time, and nothing else of the
// file. Kept in packed pieces as the builder hands them over; the pieces never change once
// added, so copies of an index share them, on any thread.
#pragma once

#include "viewer/KindTable.h"
#include "viewer/LinePack.h"

#include <QByteArray>
#include <memory>
#include <vector>

// The lines that start in one stretch of the file, as one builder thread found them. Offsets
// are relative to the stretch, whose size keeps them within 32 bits.
struct IndexPiece {
    qint64 begin = 0; // the stretch [begin, end) of the file
    qint64 end = 0;
    bool endsAtLineEnd = false;   // the stretch's last byte is a CR or an LF
    LinePack lines;               // kinds are ids into keys until LineIndex::append maps them
    std::vector<QByteArray> keys; // the piece's own kind keys
    std::vector<qint64> counts;   // lines of each of its keys
};

// A piece made from lines given one by one, for tests and benchmarks that need no file.
IndexPiece packPiece(qint64 begin, qint64 end, const std::vector<quint32>& starts,
                     const std::vector<quint32>& times, const std::vector<quint16>& kinds,
                     std::vector<QByteArray> keys);

class LineIndex {
public:
    qint64 lineCount() const { return count_; }
    // The bytes covered so far: lines of the index all start before this.
    qint64 indexedEnd() const { return end_; }

    qint64 lineStart(qint64 line) const;
    // Where the line after it starts (or the end of the indexed bytes): the line with its end.
    qint64 lineNext(qint64 line) const;
    quint16 kind(qint64 line) const;
    quint32 time(qint64 line) const;
    // The line holding byte offset (the last line starting at or before it).
    qint64 lineAt(qint64 offset) const;

    const KindTable& kinds() const { return kinds_; }

    // Adds the next stretch of the file; its kinds join the table and are counted.
    void append(IndexPiece&& piece);

    // The lines that stay as they are when the file grows: all but an unfinished last line
    // (one without a line end, whose head and kind may still change).
    qint64 settledLines() const { return count_ - (count_ > 0 && !endsAtLineEnd_ ? 1 : 0); }

    // A copy with only lines [0, n), which then ends where line n starts: every whole piece is
    // shared, only a piece cut in two is copied. A file that grew is indexed by appending the
    // pieces of a build from indexedEnd() of this copy, as long as its lines [0, n) are unchanged
    // and n is at most settledLines().
    LineIndex firstLines(qint64 n) const;

    // The heap the pieces hold, for the memory bench.
    std::size_t heapBytes() const;

    // Lines [first, last) as the pieces hold them, for passes over the whole index:
    // visit(line, kind, time).
    template <class Visit> void forEachLine(qint64 first, qint64 last, Visit&& visit) const;

private:
    struct Piece {
        qint64 begin;
        qint64 end;
        LinePack lines;
        std::vector<quint16> kindOf;   // the piece's kind ids as ids of the table
        std::vector<qint64> kindCount; // lines of each of the piece's kinds
    };
    // Only pieces with lines; the copies of firstLine and begin spare a look into the piece.
    struct Entry {
        qint64 firstLine;
        qint64 firstStart; // where the piece's first line starts in the file
        std::shared_ptr<const Piece> piece;
    };
    std::size_t pieceOf(qint64 line) const;
    static std::shared_ptr<const Piece> cut(const Piece& piece, std::size_t lines);

    std::vector<Entry> pieces_;
    qint64 count_ = 0;
    qint64 end_ = 0;
    bool endsAtLineEnd_ = false;
    KindTable kinds_;
};

template <class Visit> void LineIndex::forEachLine(qint64 first, qint64 last, Visit&& visit) const
{
    last = qMin(last, count_);
    if (first >= last || first < 0)
        return;
    for (std::size_t p = pieceOf(first); p < pieces_.size() && first < last; ++p) {
        const Entry& e = pieces_[p];
        const Piece& piece = *e.piece;
        const qint64 stop = qMin<qint64>(last, e.firstLine + qint64(piece.lines.size()));
        const quint16* const kindOf = piece.kindOf.data();
        const qint64 firstLine = e.firstLine;
        piece.lines.forEach(std::size_t(first - firstLine), std::size_t(stop - firstLine),
                            [&](std::size_t i, quint16 kind, quint32 time) {
                                visit(firstLine + qint64(i), kindOf[kind], time);
                            });
        first = stop;
    }
}
