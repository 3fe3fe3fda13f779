// One pass over the index for the span of the dates (by day), one for the counts per column.
#include "viewer/Timeline.h"

#include <algorithm>

namespace {

constexpr quint32 Day = 86400;
// Every day a 32-bit time can name.
constexpr std::size_t Days = std::size_t(0xFFFFFFFFu / Day) + 1;

struct DayCounts {
    std::vector<quint32> lines, first, last; // per day: lines, earliest and latest second
    qint64 total = 0;
};

DayCounts countDays(const LineIndex& index)
{
    DayCounts d;
    d.lines.assign(Days, 0);
    d.first.assign(Days, 0xFFFFFFFFu);
    d.last.assign(Days, 0);
    // Lines come in runs of one day: a run is counted here and written out when the day changes.
    std::size_t day = 0;
    quint32 lines = 0, first = 0xFFFFFFFFu, last = 0;
    auto flush = [&] {
        d.lines[day] += lines;
        d.first[day] = std::min(d.first[day], first);
        d.last[day] = std::max(d.last[day], last);
    };
    index.forEachLine(0, index.lineCount(), [&](qint64, quint16, quint32 time) {
        if (time == 0)
            return;
        if (time / Day != day) {
            flush();
            day = time / Day;
            lines = 0;
            first = 0xFFFFFFFFu;
            last = 0;
        }
        ++lines;
        first = std::min(first, time);
        last = std::max(last, time);
    });
    flush();
    for (quint32 n : d.lines)
        d.total += n;
    return d;
}

// The first day by which more than share of the lines have been seen.
std::size_t dayAtShare(const DayCounts& d, double share)
{
    const qint64 wanted = qint64(double(d.total) * share);
    qint64 seen = 0;
    for (std::size_t day = 0; day < Days; ++day) {
        seen += d.lines[day];
        if (seen > wanted)
            return day;
    }
    return Days - 1;
}

} // namespace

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

std::vector<quint16> kindsByCount(const KindTable& kinds)
{
    std::vector<quint16> ids;
    for (int id = KindTable::Other + 1; id < kinds.size(); ++id) {
        if (kinds.count(quint16(id)) > 0)
            ids.push_back(quint16(id));
    }
    std::stable_sort(ids.begin(), ids.end(),
                     [&kinds](quint16 a, quint16 b) { return kinds.count(a) > kinds.count(b); });
    return ids;
}

namespace {

// The middle 80% of the lines hold the bulk whatever a tenth of them at either end does; from
// there the span grows over every day no further from it than the span is long so far.
TimeSpan bulkOf(const DayCounts& d, bool* linesBefore, bool* linesAfter)
{
    *linesBefore = *linesAfter = false;
    if (d.total == 0)
        return {};
    const std::size_t low = dayAtShare(d, 0.1), high = dayAtShare(d, 0.9);
    TimeSpan span{d.first[low], d.last[high]};
    auto reach = [&span] { return std::max(span.to - span.from, Day); };
    for (std::size_t day = low; day-- > 0;) {
        if (d.lines[day] == 0)
            continue;
        if (span.from - d.last[day] > reach()) {
            *linesBefore = true;
            break;
        }
        span.from = d.first[day];
    }
    for (std::size_t day = high + 1; day < Days; ++day) {
        if (d.lines[day] == 0)
            continue;
        if (d.first[day] - span.to > reach()) {
            *linesAfter = true;
            break;
        }
        span.to = d.last[day];
    }
    return span;
}

} // namespace

TimeSpan bulkOfDates(const LineIndex& index)
{
    bool before = false, after = false;
    return bulkOf(countDays(index), &before, &after);
}

qint64 lineAtTime(const LineIndex& index, quint32 time)
{
    qint64 found = -1;
    quint32 best = 0;
    index.forEachLine(0, index.lineCount(), [&](qint64 line, quint16, quint32 t) {
        if (t != 0 && t >= time && (found < 0 || t < best)) {
            found = line;
            best = t;
        }
    });
    return found;
}

namespace {

void countOutside(Timeline::Outside& o, qint64 line, quint32 time)
{
    if (o.lines++ == 0) {
        o.firstLine = line;
        o.earliest = o.latest = time;
    }
    o.earliest = std::min(o.earliest, time);
    o.latest = std::max(o.latest, time);
}

// The kinds drawn on their own and the column of every kind (the last for the rest, -1 for a
// hidden kind).
std::vector<int> stackKinds(Timeline& t, const KindTable& kinds, const std::vector<bool>& shown)
{
    auto kindShown = [&shown](quint16 kind) { return kind >= shown.size() || shown[kind]; };
    for (quint16 id : kindsByCount(kinds)) {
        if (int(t.stacked.size()) < StackedKinds && kindShown(id))
            t.stacked.push_back(id);
    }
    std::vector<int> column(std::size_t(kinds.size()), int(t.stacked.size()));
    for (std::size_t id = 0; id < column.size(); ++id) {
        if (!kindShown(quint16(id)))
            column[id] = -1;
    }
    for (std::size_t c = 0; c < t.stacked.size(); ++c)
        column[t.stacked[c]] = int(c);
    return column;
}

} // namespace

Timeline buildTimeline(const LineIndex& index, const std::vector<bool>& shown,
                       const TimelineRequest& request)
{
    Timeline t;
    t.chosen = !request.span.isEmpty();
    bool before = false, after = false;
    const TimeSpan span = t.chosen ? request.span : bulkOf(countDays(index), &before, &after);
    if (span.isEmpty() || span.to < span.from)
        return t;
    // Room for the markers of lines outside the file's own span; outside a chosen span nothing
    // is marked, the user asked for that span alone.
    t.leftEdge = before ? request.edgeColumns : 0;
    t.rightEdge = after ? request.edgeColumns : 0;
    const int columns = std::max(1, request.columns - t.leftEdge - t.rightEdge);
    const qint64 seconds = qint64(span.to) - span.from + 1;
    t.start = span.from;
    t.binSeconds = quint32(std::clamp<qint64>((seconds + columns - 1) / columns, 1, 0xFFFFFFFFLL));
    t.bins = int((seconds + t.binSeconds - 1) / t.binSeconds);
    const std::vector<int> column = stackKinds(t, index.kinds(), shown);
    const int width = t.columns();
    t.counts.assign(std::size_t(t.bins) * width, 0);
    t.firstLine.assign(std::size_t(t.bins), -1);
    // Lines come in order of time mostly: the bin of the line before is tried first.
    std::size_t bin = 0;
    // The last bin may reach past the span: what lies past it is counted as after.
    auto lastOf = [&](quint32 from) {
        return quint32(std::min<qint64>(qint64(from) + t.binSeconds - 1, span.to));
    };
    quint32 binFrom = t.start, binTo = lastOf(t.start);
    index.forEachLine(0, index.lineCount(), [&](qint64 line, quint16 kind, quint32 time) {
        const int c = column[kind];
        if (time == 0 || c < 0)
            return;
        ++t.dated;
        if (time < binFrom || time > binTo) {
            if (time < span.from) {
                countOutside(t.before, line, time);
                return;
            }
            if (time > span.to) {
                countOutside(t.after, line, time);
                return;
            }
            bin = (time - t.start) / t.binSeconds;
            binFrom = t.start + quint32(bin) * t.binSeconds;
            binTo = lastOf(binFrom);
        }
        ++t.counts[bin * width + std::size_t(c)];
        if (t.firstLine[bin] < 0)
            t.firstLine[bin] = line;
    });
    for (int b = 0; b < t.bins; ++b)
        t.tallest = std::max(t.tallest, t.total(b));
    return t;
}
