// Two passes over the index: the span of the times, then the counts.
#include "viewer/Timeline.h"

#include <algorithm>

quint32 Timeline::total(int bin) const
{
    quint32 n = 0;
    for (int c = 0; c < columns(); ++c)
        n += count(bin, c);
    return n;
}

int Timeline::binOf(quint32 time) const
{
    if (time < start || bins == 0)
        return -1;
    const qint64 b = (qint64(time) - start) / binSeconds;
    return b < bins ? int(b) : -1;
}

Timeline buildTimeline(const LineIndex& index, const std::vector<bool>& shown, int maxStacked)
{
    Timeline t;
    auto kindShown = [&shown](quint16 kind) { return kind >= shown.size() || shown[kind]; };
    quint32 lo = 0xFFFFFFFFu, hi = 0;
    std::vector<qint64> perKind(std::size_t(index.kinds().size()), 0);
    index.forEachLine(0, index.lineCount(), [&](qint64, quint16 kind, quint32 time) {
        if (time == 0 || !kindShown(kind))
            return;
        lo = std::min(lo, time);
        hi = std::max(hi, time);
        ++perKind[kind];
    });
    if (lo > hi)
        return t;
    t.binSeconds = (hi - lo) <= quint32(HourlyDays) * 86400 ? 3600 : 86400;
    t.start = lo - lo % t.binSeconds;
    t.bins = int((hi - t.start) / t.binSeconds) + 1;
    for (std::size_t k = 0; k < perKind.size(); ++k) {
        if (perKind[k] > 0)
            t.stacked.push_back(quint16(k));
    }
    std::stable_sort(t.stacked.begin(), t.stacked.end(),
                     [&](quint16 a, quint16 b) { return perKind[a] > perKind[b]; });
    if (int(t.stacked.size()) > maxStacked)
        t.stacked.resize(std::size_t(maxStacked));
    std::vector<int> column(perKind.size(), int(t.stacked.size()));
    for (std::size_t c = 0; c < t.stacked.size(); ++c)
        column[t.stacked[c]] = int(c);
    t.counts.assign(std::size_t(t.bins) * t.columns(), 0);
    t.firstLine.assign(std::size_t(t.bins), -1);
    index.forEachLine(0, index.lineCount(), [&](qint64 line, quint16 kind, quint32 time) {
        if (time == 0 || !kindShown(kind))
            return;
        const int bin = int((time - t.start) / t.binSeconds);
        ++t.counts[std::size_t(bin) * t.columns() + column[kind]];
        if (t.firstLine[std::size_t(bin)] < 0)
            t.firstLine[std::size_t(bin)] = line;
    });
    for (int b = 0; b < t.bins; ++b)
        t.tallest = std::max(t.tallest, t.total(b));
    return t;
}
