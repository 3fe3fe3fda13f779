// The rows the list shows: every line, or the lines of the shown kinds (and, when asked, only
// those that match the search or that lie in a span of time), in file order.
#pragma once

#include "viewer/LineIndex.h"

#include <vector>

// The seconds [from, to], both ends included; empty (0, 0) when no span is chosen.
struct TimeSpan {
    quint32 from = 0, to = 0;
    bool isEmpty() const { return from == 0 && to == 0; }
    bool contains(quint32 t) const { return t >= from && t <= to; }
    friend bool operator==(const TimeSpan&, const TimeSpan&) = default;
};

class RowMap {
public:
    RowMap() = default;
    // Every line of index, without a table.
    static RowMap all(qint64 lineCount);
    // shown[kind] decides; matching, when given, is the sorted list of lines to keep; a span
    // keeps only the lines dated in it.
    static RowMap filtered(const LineIndex& index, const std::vector<bool>& shown,
                           const std::vector<quint32>* matching, TimeSpan span = {});

    qint64 rowCount() const { return identity_ ? count_ : qint64(lines_.size()); }
    qint64 lineOf(qint64 row) const { return identity_ ? row : qint64(lines_[std::size_t(row)]); }
    // The first row showing line or a line after it (rowCount() when there is none).
    qint64 rowAtOrAfter(qint64 line) const;
    bool isAll() const { return identity_; }

private:
    bool identity_ = true;
    qint64 count_ = 0;
    std::vector<quint32> lines_;
};
