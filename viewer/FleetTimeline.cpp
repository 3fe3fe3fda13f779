// A pass over every log's index on a few threads, each line counted in the column of its router
// or its kind, the logs' counts added up in their order.
#include "viewer/FleetTimeline.h"

#include "viewer/ParallelFor.h"

#include <algorithm>

namespace {

// The union of each log's own bulk: a router whose clock reset keeps its outliers to itself.
TimeSpan bulkOfAll(const LogIndexes& logs)
{
    std::vector<TimeSpan> spans(logs.size());
    parallelFor(logs.size(), [&](std::size_t i) { spans[i] = bulkOfDates(*logs[i]); });
    TimeSpan all;
    for (const TimeSpan& s : spans) {
        if (!s.isEmpty())
            all = all.isEmpty() ? s : TimeSpan{std::min(all.from, s.from), std::max(all.to, s.to)};
    }
    return all;
}

// Per log and kind: the stacked column, the column of the rest, or -1 for a hidden kind.
std::vector<std::vector<int>> columnsOf(Timeline& t, const LogIndexes& logs,
                                        const FleetKinds& kinds,
                                        const FleetTimelineRequest& request)
{
    auto shown = [&request](std::size_t log, quint16 kind) {
        return log >= request.shown.size() || kind >= request.shown[log].size() ||
               request.shown[log][kind];
    };
    std::vector<int> fleetColumn;
    if (request.by == StackBy::Router) {
        for (std::size_t r = 0; r < logs.size() && r < std::size_t(StackedKinds); ++r)
            t.stacked.push_back(quint16(r));
    } else {
        // The fleet's kinds by count; a kind hidden in every log is not drawn.
        std::vector<bool> anyShown(std::size_t(kinds.table.size()), false);
        for (std::size_t log = 0; log < kinds.idOf.size(); ++log)
            for (std::size_t id = 0; id < kinds.idOf[log].size(); ++id)
                if (shown(log, quint16(id)))
                    anyShown[kinds.idOf[log][id]] = true;
        for (quint16 id : kindsByCount(kinds.table))
            if (int(t.stacked.size()) < StackedKinds && anyShown[id])
                t.stacked.push_back(id);
        fleetColumn.assign(std::size_t(kinds.table.size()), int(t.stacked.size()));
        for (std::size_t c = 0; c < t.stacked.size(); ++c)
            fleetColumn[t.stacked[c]] = int(c);
    }
    std::vector<std::vector<int>> columns(logs.size());
    for (std::size_t log = 0; log < logs.size(); ++log) {
        const int size = logs[log]->kinds().size();
        const int routerColumn = std::min<int>(int(log), int(t.stacked.size()));
        for (int id = 0; id < size; ++id) {
            int c = request.by == StackBy::Router ? routerColumn
                                                  : fleetColumn[kinds.idOf[log][std::size_t(id)]];
            columns[log].push_back(shown(log, quint16(id)) ? c : -1);
        }
    }
    return columns;
}

void countOutside(Timeline::Outside& o, quint32 time)
{
    if (o.lines++ == 0)
        o.earliest = o.latest = time;
    o.earliest = std::min(o.earliest, time);
    o.latest = std::max(o.latest, time);
}

void addOutside(Timeline::Outside& to, const Timeline::Outside& from)
{
    if (from.lines == 0)
        return;
    to.earliest = to.lines ? std::min(to.earliest, from.earliest) : from.earliest;
    to.latest = to.lines ? std::max(to.latest, from.latest) : from.latest;
    to.lines += from.lines;
}

// One log's share of the counts.
struct LogCounts {
    std::vector<quint32> counts;
    std::vector<qint64> firstLine; // per bin, the log's first line in it
    std::vector<quint32> firstTime;
    Timeline::Outside before, after;
    qint64 dated = 0;
};

LogCounts countLog(const LineIndex& index, const std::vector<int>& column, const Timeline& t,
                   TimeSpan span)
{
    LogCounts c;
    const std::size_t width = std::size_t(t.columns());
    c.counts.assign(std::size_t(t.bins) * width, 0);
    c.firstLine.assign(std::size_t(t.bins), -1);
    c.firstTime.assign(std::size_t(t.bins), 0);
    index.forEachLine(0, index.lineCount(), [&](qint64 line, quint16 kind, quint32 time) {
        const int col = column[kind];
        if (time == 0 || col < 0)
            return;
        ++c.dated;
        if (time < span.from)
            return countOutside(c.before, time);
        if (time > span.to)
            return countOutside(c.after, time);
        const std::size_t bin = (time - t.start) / t.binSeconds;
        ++c.counts[bin * width + std::size_t(col)];
        if (c.firstLine[bin] < 0 || time < c.firstTime[bin]) {
            c.firstLine[bin] = line;
            c.firstTime[bin] = time;
        }
    });
    return c;
}

// The bins for span with room at the edges as asked, counted over every log on a few threads.
void countAll(Timeline& t, const LogIndexes& logs, const FleetKinds& kinds,
              const FleetTimelineRequest& request, TimeSpan span, const MergedRows* merged)
{
    const int columns = std::max(1, request.timeline.columns - t.leftEdge - t.rightEdge);
    const qint64 seconds = qint64(span.to) - span.from + 1;
    t.start = span.from;
    t.binSeconds = quint32(std::clamp<qint64>((seconds + columns - 1) / columns, 1, 0xFFFFFFFFLL));
    t.bins = int((seconds + t.binSeconds - 1) / t.binSeconds);
    t.stacked.clear();
    const std::vector<std::vector<int>> column = columnsOf(t, logs, kinds, request);
    std::vector<LogCounts> per(logs.size());
    parallelFor(logs.size(),
                [&](std::size_t i) { per[i] = countLog(*logs[i], column[i], t, span); });
    t.counts.assign(std::size_t(t.bins) * std::size_t(t.columns()), 0);
    t.firstLine.assign(std::size_t(t.bins), -1);
    t.before = t.after = {};
    t.dated = 0;
    // A bin's first row: the line with its earliest time, of the log given first.
    std::vector<int> firstLog(std::size_t(t.bins), -1);
    std::vector<quint32> firstTime(std::size_t(t.bins), 0);
    for (std::size_t log = 0; log < per.size(); ++log) {
        const LogCounts& c = per[log];
        for (std::size_t i = 0; i < t.counts.size(); ++i)
            t.counts[i] += c.counts[i];
        for (std::size_t b = 0; b < std::size_t(t.bins); ++b) {
            if (c.firstLine[b] >= 0 && (firstLog[b] < 0 || c.firstTime[b] < firstTime[b])) {
                firstLog[b] = int(log);
                firstTime[b] = c.firstTime[b];
                t.firstLine[b] = c.firstLine[b];
            }
        }
        addOutside(t.before, c.before);
        addOutside(t.after, c.after);
        t.dated += c.dated;
    }
    for (std::size_t b = 0; b < std::size_t(t.bins); ++b)
        t.firstLine[b] =
            merged && firstLog[b] >= 0 ? merged->rowOf(firstLog[b], t.firstLine[b]) : -1;
    t.tallest = 0;
    for (int b = 0; b < t.bins; ++b)
        t.tallest = std::max(t.tallest, t.total(b));
}

} // namespace

Timeline buildFleetTimeline(const LogIndexes& logs, const FleetKinds& kinds,
                            const FleetTimelineRequest& request, const MergedRows* merged)
{
    Timeline t;
    t.chosen = !request.timeline.span.isEmpty();
    const TimeSpan span = t.chosen ? request.timeline.span : bulkOfAll(logs);
    if (span.isEmpty() || span.to < span.from)
        return t;
    countAll(t, logs, kinds, request, span, merged);
    // Lines outside the logs' own span are marked at the edges: counted again with the room.
    // Outside a chosen span nothing is marked, the user asked for that span alone.
    if (!t.chosen && request.timeline.edgeColumns > 0 && (t.before.lines || t.after.lines)) {
        t.leftEdge = t.before.lines ? request.timeline.edgeColumns : 0;
        t.rightEdge = t.after.lines ? request.timeline.edgeColumns : 0;
        countAll(t, logs, kinds, request, span, merged);
    }
    return t;
}
