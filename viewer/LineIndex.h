// The index of the log: where each line starts, its kind and its time, and nothing else of the
// file. Ten bytes a line, kept in pieces as the builder hands them over.
#pragma once

#include "viewer/KindTable.h"

#include <QByteArray>
#include <vector>

// The lines that start in one stretch of the file, as one builder thread found them. Offsets
// are relative to the stretch, whose size keeps them within 32 bits.
struct IndexPiece {
    qint64 begin = 0; // the stretch [begin, end) of the file
    qint64 end = 0;
    std::vector<quint32> starts;
    std::vector<quint32> times;   // LineKind::stampTime, 0 when undated
    std::vector<quint16> kinds;   // ids into keys until LineIndex::append maps them
    std::vector<QByteArray> keys; // the piece's own kind keys
};

class LineIndex {
public:
    qint64 lineCount() const { return count_; }
    // The bytes covered so far: lines of the index all start before this.
    qint64 indexedEnd() const { return pieces_.empty() ? 0 : pieces_.back().end; }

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

    // Lines [first, last) as the pieces hold them, for passes over the whole index.
    template <class Visit> void forEachLine(qint64 first, qint64 last, Visit&& visit) const;

private:
    struct Piece {
        qint64 firstLine;
        qint64 begin;
        qint64 end;
        std::vector<quint32> starts;
        std::vector<quint32> times;
        std::vector<quint16> kinds;
    };
    std::size_t pieceOf(qint64 line) const;

    std::vector<Piece> pieces_;
    qint64 count_ = 0;
    KindTable kinds_;
};

template <class Visit> void LineIndex::forEachLine(qint64 first, qint64 last, Visit&& visit) const
{
    if (first >= last)
        return;
    for (std::size_t p = pieceOf(first); p < pieces_.size() && first < last; ++p) {
        const Piece& piece = pieces_[p];
        const qint64 stop = qMin<qint64>(last, piece.firstLine + qint64(piece.starts.size()));
        for (qint64 line = first; line < stop; ++line) {
            const std::size_t i = std::size_t(line - piece.firstLine);
            visit(line, piece.kinds[i], piece.times[i]);
        }
        first = stop;
    }
}
