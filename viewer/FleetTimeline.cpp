// One pass over every log's index, each line counted in the column of its router or its kind.
#include "viewer/FleetTimeline.h"

#include <algorithm>

namespace {

// The union of each log's own bulk: a router whose clock reset keeps its outliers to itself.
TimeSpan bulkOfAll(const LogIndexes& logs, bool* before, bool* after)
{
    TimeSpan all;
    std::vector<TimeSpan> spans;
    for (const auto& index : logs) {
        const TimeSpan s = bulkOfDates(*index);
        if (s.isEmpty())
            continue;
        spans.push_back(s);
        all = all.isEmpty() ? s : TimeSpan{std::min(all.from, s.from), std::max(all.to, s.to)};
    }
    *before = *after = false;
    for (const auto& index : logs) {
        index->forEachLine(0, index->lineCount(), [&](qint64, quint16, quint32 t) {
            *before = *before || (t != 0 && t < all.from);
            *after = *after || t > all.to;
        });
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

} // namespace

Timeline buildFleetTimeline(const LogIndexes& logs, const FleetKinds& kinds,
                            const FleetTimelineRequest& request, const MergedRows* merged)
{
    Timeline t;
    t.chosen = !request.timeline.span.isEmpty();
    bool before = false, after = false;
    const TimeSpan span = t.chosen ? request.timeline.span : bulkOfAll(logs, &before, &after);
    if (span.isEmpty() || span.to < span.from)
        return t;
    t.leftEdge = before ? request.timeline.edgeColumns : 0;
    t.rightEdge = after ? request.timeline.edgeColumns : 0;
    const int columns = std::max(1, request.timeline.columns - t.leftEdge - t.rightEdge);
    const qint64 seconds = qint64(span.to) - span.from + 1;
    t.start = span.from;
    t.binSeconds = quint32(std::clamp<qint64>((seconds + columns - 1) / columns, 1, 0xFFFFFFFFLL));
    t.bins = int((seconds + t.binSeconds - 1) / t.binSeconds);
    const std::vector<std::vector<int>> column = columnsOf(t, logs, kinds, request);
    const std::size_t width = std::size_t(t.columns());
    t.counts.assign(std::size_t(t.bins) * width, 0);
    t.firstLine.assign(std::size_t(t.bins), -1);
    std::vector<qint64> first(std::size_t(t.bins));
    for (std::size_t log = 0; log < logs.size(); ++log) {
        std::fill(first.begin(), first.end(), -1);
        const std::vector<int>& col = column[log];
        logs[log]->forEachLine(0, logs[log]->lineCount(), [&](qint64 line, quint16 kind, quint32 time) {
            const int c = col[kind];
            if (time == 0 || c < 0)
                return;
            ++t.dated;
            if (time < span.from)
                return countOutside(t.before, time);
            if (time > span.to)
                return countOutside(t.after, time);
            const std::size_t bin = (time - t.start) / t.binSeconds;
            ++t.counts[bin * width + std::size_t(c)];
            if (first[bin] < 0)
                first[bin] = line;
        });
        // A bin's first row is the earliest of the logs' first lines in it.
        for (int b = 0; merged && b < t.bins; ++b) {
            const qint64 row = first[std::size_t(b)] < 0 ? -1 : merged->rowOf(int(log), first[std::size_t(b)]);
            qint64& best = t.firstLine[std::size_t(b)];
            if (row >= 0 && (best < 0 || row < best))
                best = row;
        }
    }
    for (int b = 0; b < t.bins; ++b)
        t.tallest = std::max(t.tallest, t.total(b));
    return t;
}
