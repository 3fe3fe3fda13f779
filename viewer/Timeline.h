// Lines per hour (per day for a long span), stacked by kind: the timeline's numbers, without
// any drawing.
#pragma once

#include "viewer/LineIndex.h"

#include <vector>

struct Timeline {
    quint32 start = 0; // the time bin 0 begins at
    quint32 binSeconds = 3600;
    int bins = 0;
    std::vector<quint16> stacked; // the kinds drawn on their own, most lines first
    // bins x (stacked.size() + 1): the last column counts every other shown kind
    std::vector<quint32> counts;
    std::vector<qint64> firstLine; // per bin, the first line of the file in it, or -1
    quint32 tallest = 0;           // the most lines in one bin

    int columns() const { return int(stacked.size()) + 1; }
    quint32 count(int bin, int column) const
    {
        return counts[std::size_t(bin) * columns() + column];
    }
    quint32 total(int bin) const;
    // The bin of a time, or -1 outside.
    int binOf(quint32 time) const;
};

// Spans of up to this many days are shown per hour.
constexpr int HourlyDays = 21;

Timeline buildTimeline(const LineIndex& index, const std::vector<bool>& shown, int maxStacked = 12);
