// Lines per pixel column, stacked by kind: the timeline's numbers for one width, without any
// drawing. Every column covers the same whole number of seconds, so no column holds more time
// than its neighbours and the bars keep their height whatever the width.
#pragma once

#include "viewer/LineIndex.h"
#include "viewer/RowMap.h"

#include <vector>

// What to build: the columns there are for bars and the span to show.
struct TimelineRequest {
    int columns = 800;
    // Columns given up at an edge for the marker of lines dated outside the span, when there are.
    int edgeColumns = 0;
    TimeSpan span; // a span the user chose; empty: the bulk of the file's dates
};

struct Timeline {
    // Dated lines of shown kinds left outside the span on one side.
    struct Outside {
        qint64 lines = 0;
        qint64 firstLine = -1; // the first of them in the file
        quint32 earliest = 0, latest = 0;
    };

    quint32 start = 0; // the time bin 0 begins at
    quint32 binSeconds = 1;
    int bins = 0;
    std::vector<quint16> stacked; // the kinds drawn on their own, most lines first
    // bins x (stacked.size() + 1): the last column counts every other shown kind
    std::vector<quint32> counts;
    std::vector<qint64> firstLine; // per bin, the first line of the file in it, or -1
    quint32 tallest = 0;           // the most lines in one bin
    qint64 dated = 0;              // dated lines of shown kinds, in the bins and outside
    Outside before, after;
    bool chosen = false; // the span is one the user chose, not the file's own
    // Columns of the request left at each edge for the markers of lines outside the span.
    int leftEdge = 0, rightEdge = 0;

    int columns() const { return int(stacked.size()) + 1; }
    quint32 count(int bin, int column) const
    {
        return counts[std::size_t(bin) * columns() + column];
    }
    quint32 total(int bin) const;
    // The bin of a time, or -1 outside.
    int binOf(quint32 time) const;
    qint64 binStart(int bin) const { return qint64(start) + qint64(bin) * binSeconds; }
    // One past the last second the bins cover.
    qint64 end() const { return qint64(start) + qint64(bins) * binSeconds; }
};

// The most kinds the timeline draws on their own, as many as there are distinct colours.
constexpr int StackedKinds = 20;

// The message kinds of the table that have lines, most lines first (the earlier kind first when
// two have as many): the order of the colours and of the bars.
std::vector<quint16> kindsByCount(const KindTable& kinds);

// The span of most of the dated lines: a few lines far from the rest (a clock that reset to
// 2000/01/01, a date years ahead) are left out, lines close to the bulk are kept. Empty when no
// line is dated.
TimeSpan bulkOfDates(const LineIndex& index);

// The line to go to for a time: of the lines dated at or after it, one with the earliest date (the
// first in the file of those), so that a time reaches lines dated far from the rest of the file,
// wherever they are; -1 when no line is dated so late.
qint64 lineAtTime(const LineIndex& index, quint32 time);

Timeline buildTimeline(const LineIndex& index, const std::vector<bool>& shown,
                       const TimelineRequest& request);
