// The merge of several logs against two simple references on random small logs: a sort by
// (time, log, line) for logs whose dates never go back, and a step-by-step pick of the earliest
// next line for logs whose clocks jump; then the lookups a window makes, and the filters.
#include "viewer/MergedRows.h"
#include "viewer/FleetTimeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

struct Line {
    quint32 time; // 0: undated
    quint16 kind; // into Keys
};
using Log = std::vector<Line>;

const std::vector<QByteArray> Keys = {"(undated)", "PP[01] PPPoE Connect", "IP Tunnel Up",
                                      "Login succeeded", "DHCP lease"};

// The log in pieces of random sizes, so that lines cross the index's piece and block edges.
std::shared_ptr<const LineIndex> indexOf(const Log& log, std::mt19937& rng)
{
    auto index = std::make_shared<LineIndex>();
    std::size_t at = 0;
    while (at < log.size()) {
        const std::size_t n = std::min<std::size_t>(log.size() - at, 1 + rng() % 150);
        std::vector<quint32> starts, times;
        std::vector<quint16> kinds;
        for (std::size_t i = 0; i < n; ++i) {
            starts.push_back(quint32(i * 10));
            times.push_back(log[at + i].time);
            kinds.push_back(log[at + i].time == 0 ? 0 : log[at + i].kind);
        }
        index->append(packPiece(qint64(at) * 10, qint64(at + n) * 10, starts, times, kinds, Keys));
        at += n;
    }
    return index;
}

// Lines a few seconds apart from start, some undated; a jump sends the clock back or far ahead.
Log randomLog(std::mt19937& rng, quint32 start, int lines, bool jumps)
{
    Log log;
    quint32 t = start;
    const bool leading = rng() % 2;
    for (int i = 0; i < lines; ++i) {
        if (leading && i < 3) {
            log.push_back({0, 0});
            continue;
        }
        if (rng() % 5 == 0) {
            log.push_back({0, 0});
            continue;
        }
        t += rng() % 4;
        if (jumps && rng() % 40 == 0)
            t = rng() % 2 ? start - 1000 + rng() % 2000 : t + 100000;
        log.push_back({t, quint16(1 + rng() % 4)});
    }
    return log;
}

using Rows = std::vector<std::pair<int, qint64>>;

// The time each line sorts by: its own, or its dated predecessor's.
std::vector<std::vector<quint32>> sortTimes(const std::vector<Log>& logs)
{
    std::vector<std::vector<quint32>> out;
    for (const Log& log : logs) {
        quint32 carry = 0;
        out.emplace_back();
        for (const Line& l : log)
            out.back().push_back(carry = l.time ? l.time : carry);
    }
    return out;
}

Rows sortReference(const std::vector<Log>& logs)
{
    const auto times = sortTimes(logs);
    std::vector<std::tuple<quint32, int, qint64>> all;
    for (std::size_t k = 0; k < logs.size(); ++k)
        for (std::size_t i = 0; i < logs[k].size(); ++i)
            all.emplace_back(times[k][i], int(k), qint64(i));
    std::sort(all.begin(), all.end());
    Rows rows;
    for (const auto& [t, k, i] : all)
        rows.emplace_back(k, i);
    return rows;
}

Rows stepReference(const std::vector<Log>& logs, const std::vector<std::vector<bool>>& keep = {})
{
    const auto times = sortTimes(logs);
    std::vector<std::size_t> next(logs.size(), 0);
    auto skip = [&](std::size_t k) {
        while (!keep.empty() && next[k] < logs[k].size() && !keep[k][next[k]])
            ++next[k];
    };
    for (std::size_t k = 0; k < logs.size(); ++k)
        skip(k);
    Rows rows;
    for (;;) {
        int best = -1;
        for (std::size_t k = 0; k < logs.size(); ++k)
            if (next[k] < logs[k].size() &&
                (best < 0 || times[k][next[k]] < times[std::size_t(best)][next[std::size_t(best)]]))
                best = int(k);
        if (best < 0)
            return rows;
        rows.emplace_back(best, qint64(next[std::size_t(best)]++));
        skip(std::size_t(best));
    }
}

Rows rowsOf(const MergedRows& m)
{
    Rows rows;
    m.forEachRow(0, m.rowCount(),
                 [&](qint64, int log, qint64 line) { rows.emplace_back(log, line); });
    return rows;
}

struct Fleet {
    std::vector<Log> logs;
    LogIndexes indexes;
};

Fleet randomFleet(quint32 seed, bool jumps)
{
    std::mt19937 rng(seed);
    Fleet f;
    const int k = 1 + int(rng() % 6);
    for (int i = 0; i < k; ++i) {
        // Logs that overlap, one that begins later, one that is empty now and then.
        const quint32 start = 1800000000u + (rng() % 3 == 0 ? 5000 : rng() % 60);
        f.logs.push_back(randomLog(rng, start, rng() % 8 == 0 ? 0 : int(rng() % 3000), jumps));
        f.indexes.push_back(indexOf(f.logs.back(), rng));
    }
    return f;
}

} // namespace

TEST(MergedRows, AgainstTheSortWhenDatesNeverGoBack)
{
    for (quint32 seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        const Fleet f = randomFleet(seed, false);
        EXPECT_EQ(rowsOf(MergedRows::merge(f.indexes)), sortReference(f.logs));
    }
}

TEST(MergedRows, AgainstTheStepByStepMergeWhenClocksJump)
{
    for (quint32 seed = 100; seed <= 140; ++seed) {
        SCOPED_TRACE(seed);
        const Fleet f = randomFleet(seed, true);
        const MergedRows m = MergedRows::merge(f.indexes);
        const Rows want = stepReference(f.logs);
        ASSERT_EQ(rowsOf(m), want);
        // Every row's lookups agree with the pass.
        for (qint64 r = 0; r < m.rowCount(); r += 7) {
            const MergedRows::Row row = m.at(r);
            EXPECT_EQ(std::make_pair(row.log, row.line), want[std::size_t(r)]);
            EXPECT_EQ(m.rowOf(row.log, row.line), r);
        }
    }
}

// The pass over each log made ahead gives the same rows; one made of another index (a file
// replaced since) is not taken, and neither is one for a merge that leaves lines out.
TEST(MergedRows, KeysMadeAheadGiveTheSameRows)
{
    for (quint32 seed = 300; seed <= 320; ++seed) {
        SCOPED_TRACE(seed);
        const Fleet f = randomFleet(seed, seed % 2 == 0);
        std::vector<std::shared_ptr<const MergeKeys>> ready;
        for (const auto& index : f.indexes)
            ready.push_back(mergeKeysOf(index));
        const Rows want = stepReference(f.logs);
        EXPECT_EQ(rowsOf(MergedRows::merge(f.indexes, {}, ready)), want);
        std::rotate(ready.begin(), ready.begin() + 1, ready.end());
        EXPECT_EQ(rowsOf(MergedRows::merge(f.indexes, {}, ready)), want);
        MergeFilter span;
        span.span = {1800000000u + 10, 1800000000u + 2000};
        EXPECT_EQ(rowsOf(MergedRows::merge(f.indexes, span, ready)),
                  rowsOf(MergedRows::merge(f.indexes, span)));
    }
}

TEST(MergedRows, UndatedLinesStayAfterTheirDatedLine)
{
    std::mt19937 rng(5);
    // Equal times everywhere: ties go to the log given first, a log's undated lines stay with it.
    const std::vector<Log> logs = {
        {{0, 0}, {10, 1}, {0, 0}, {0, 0}, {20, 1}}, {{10, 2}, {0, 0}, {10, 2}}, {{0, 0}, {5, 3}}};
    LogIndexes indexes;
    for (const Log& l : logs)
        indexes.push_back(indexOf(l, rng));
    const Rows want = {{0, 0}, {2, 0}, {2, 1}, {0, 1}, {0, 2},
                       {0, 3}, {1, 0}, {1, 1}, {1, 2}, {0, 4}};
    EXPECT_EQ(rowsOf(MergedRows::merge(indexes)), want);
}

TEST(MergedRows, FiltersByKindAcrossLogsAndBySpan)
{
    for (quint32 seed = 200; seed <= 215; ++seed) {
        SCOPED_TRACE(seed);
        const Fleet f = randomFleet(seed, seed % 2 == 0);
        const FleetKinds kinds = fleetKinds(f.indexes);
        // Hide one message kind and the undated lines in every log, by the fleet's id.
        std::vector<bool> shown(std::size_t(kinds.table.size()), true);
        KindTable lookup = kinds.table;
        shown[lookup.idOf("IP Tunnel Up")] = false;
        shown[KindTable::Undated] = false;
        MergeFilter filter;
        filter.shown = shownPerLog(kinds, shown);
        filter.span = {1800000000u + 100, 1800000000u + 2000};
        std::vector<std::vector<bool>> keep;
        for (const Log& log : f.logs) {
            keep.emplace_back();
            for (const Line& l : log)
                keep.back().push_back(l.time != 0 && Keys[l.kind] != "IP Tunnel Up" &&
                                      filter.span.contains(l.time));
        }
        const MergedRows m = MergedRows::merge(f.indexes, filter);
        const Rows want = stepReference(f.logs, keep);
        ASSERT_EQ(rowsOf(m), want);
        for (std::size_t k = 0; k < f.logs.size(); ++k)
            EXPECT_EQ(m.shownLines(int(k)), std::count(keep[k].begin(), keep[k].end(), true));
        // A hidden line's row is -1; its next shown line is found.
        for (std::size_t k = 0; k < f.logs.size(); ++k) {
            for (qint64 line = 0; line < qint64(f.logs[k].size()); line += 13) {
                const qint64 row = m.rowAtOrAfter(int(k), line);
                if (!keep[k][std::size_t(line)]) {
                    EXPECT_EQ(m.rowOf(int(k), line), -1);
                }
                if (row < m.rowCount()) {
                    EXPECT_EQ(m.at(row).log, int(k));
                    EXPECT_GE(m.at(row).line, line);
                }
            }
        }
    }
}

TEST(MergedRows, KeepsTheMatchesOfASearch)
{
    const Fleet f = randomFleet(7, false);
    std::vector<std::vector<quint32>> matches(f.logs.size());
    MergeFilter filter;
    std::vector<std::vector<bool>> keep;
    for (std::size_t k = 0; k < f.logs.size(); ++k) {
        keep.emplace_back(f.logs[k].size(), false);
        for (std::size_t i = 0; i < f.logs[k].size(); i += 3) {
            matches[k].push_back(quint32(i));
            keep[k][i] = true;
        }
        filter.matching.push_back(&matches[k]);
    }
    EXPECT_EQ(rowsOf(MergedRows::merge(f.indexes, filter)), stepReference(f.logs, keep));
}

TEST(MergedRows, RowAtTimeAsOneLogWould)
{
    for (quint32 seed = 300; seed <= 310; ++seed) {
        SCOPED_TRACE(seed);
        const Fleet f = randomFleet(seed, true);
        const MergedRows m = MergedRows::merge(f.indexes);
        const Rows rows = rowsOf(m);
        for (quint32 t : {0u, 1800000000u, 1800000500u, 1800004000u, 1900000000u}) {
            // The reference: the earliest date at or after t, then its first row.
            qint64 want = -1;
            quint32 best = 0;
            for (std::size_t r = 0; r < rows.size(); ++r) {
                const quint32 lt =
                    f.logs[std::size_t(rows[r].first)][std::size_t(rows[r].second)].time;
                if (lt != 0 && lt >= t && (want < 0 || lt < best)) {
                    want = qint64(r);
                    best = lt;
                }
            }
            EXPECT_EQ(m.rowAtTime(t), want) << t;
        }
    }
}

TEST(FleetTimeline, StacksByRouterAndByKind)
{
    const Fleet f = randomFleet(11, false);
    const FleetKinds kinds = fleetKinds(f.indexes);
    const MergedRows m = MergedRows::merge(f.indexes);
    qint64 dated = 0;
    std::vector<qint64> perLog;
    for (const Log& log : f.logs) {
        perLog.push_back(
            std::count_if(log.begin(), log.end(), [](const Line& l) { return l.time; }));
        dated += perLog.back();
    }
    for (StackBy by : {StackBy::Router, StackBy::Kind}) {
        FleetTimelineRequest request;
        request.by = by;
        request.timeline.columns = 300;
        const Timeline t = buildFleetTimeline(f.indexes, kinds, request, &m);
        EXPECT_EQ(t.dated, dated);
        qint64 inBins = 0;
        for (int b = 0; b < t.bins; ++b) {
            inBins += t.total(b);
            if (t.total(b) > 0) {
                ASSERT_GE(t.firstLine[std::size_t(b)], 0);
                const MergedRows::Row row = m.at(t.firstLine[std::size_t(b)]);
                EXPECT_EQ(t.binOf(f.logs[std::size_t(row.log)][std::size_t(row.line)].time), b);
            }
        }
        EXPECT_EQ(inBins + t.before.lines + t.after.lines, dated);
        if (by == StackBy::Router) {
            ASSERT_EQ(t.stacked.size(), f.logs.size());
            for (std::size_t r = 0; r < f.logs.size(); ++r) {
                qint64 n = 0;
                for (int b = 0; b < t.bins; ++b)
                    n += t.count(b, int(r));
                EXPECT_EQ(n, perLog[r]);
            }
        } else {
            for (quint16 id : t.stacked)
                EXPECT_GT(kinds.table.count(id), 0);
        }
    }
}

TEST(MergedRows, MoreLogsThanAByteNames)
{
    std::mt19937 rng(9);
    std::vector<Log> logs;
    LogIndexes indexes;
    for (int k = 0; k < 300; ++k) {
        logs.push_back(randomLog(rng, 1800000000u + rng() % 100, int(rng() % 20), false));
        indexes.push_back(indexOf(logs.back(), rng));
    }
    const MergedRows m = MergedRows::merge(indexes);
    const Rows want = sortReference(logs);
    ASSERT_EQ(rowsOf(m), want);
    for (qint64 r = 0; r < m.rowCount(); r += 11)
        EXPECT_EQ(m.rowOf(int(want[std::size_t(r)].first), want[std::size_t(r)].second), r);
}
