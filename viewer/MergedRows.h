// The lines of several logs interleaved by their dates, as rows for one list: a merge of their
// indexes that reads no byte of any log.
#pragma once

#include "viewer/LineIndex.h"
#include "viewer/RowMap.h"

#include <memory>
#include <vector>

using LogIndexes = std::vector<std::shared_ptr<const LineIndex>>;

// The kinds of several logs as one table: a key is the same kind in every log.
struct FleetKinds {
    KindTable table;                        // fleet ids; each count is the sum over the logs
    std::vector<std::vector<quint16>> idOf; // per log: its own kind id -> the fleet id
};
// order, when given, holds keys whose fleet ids come first in its own order (so that a kind can
// keep its id from one merge to the next); its counts are not taken.
FleetKinds fleetKinds(const LogIndexes& logs, const KindTable* order = nullptr);
// shown by fleet id, as each log's own shown[kind] for its filters.
std::vector<std::vector<bool>> shownPerLog(const FleetKinds& kinds, const std::vector<bool>& shown);

// What a merge learns from a pass over one log's index when it keeps every line: made ahead (on
// any thread, as soon as the index is whole), it spares the merge that pass.
struct MergeKeys;
std::shared_ptr<const MergeKeys> mergeKeysOf(std::shared_ptr<const LineIndex> index);

// Which lines take part; every part empty keeps every line.
struct MergeFilter {
    std::vector<std::vector<bool>> shown; // per log by its own kind ids; empty: every kind
    TimeSpan span;                        // undated lines are left out with a span, as in RowMap
    // Per log: the sorted lines to keep (a search's matches); empty, or nullptr for a log: all.
    std::vector<const std::vector<quint32>*> matching;
};

// Every line has the time of its own stamp or, undated, of the last dated line before it in its
// log: undated lines so stay right after their dated line, and lines before a log's first dated
// line take the time 0 and come first of all. Lines of one log keep their order, whatever its
// clock does; at each step the line with the earliest time among the logs' next lines is taken,
// and of equal times the one of the log given first. For logs whose dates never go back this is
// the order of (time, log, line).
//
// A row costs a byte (its log; two beyond 255 logs); its line is the count of that log's rows
// before it, found from a count kept every 1,024 rows.
class MergedRows {
public:
    static constexpr int BlockRows = 1024;
    struct Row {
        int log = -1;
        qint64 line = -1;
    };

    MergedRows() = default;
    // ready: per log, its keys made ahead, or nullptr; keys of another index are not used.
    static MergedRows merge(LogIndexes logs, const MergeFilter& filter = {},
                            const std::vector<std::shared_ptr<const MergeKeys>>& ready = {});

    const LogIndexes& logs() const { return logs_; }
    int logCount() const { return int(logs_.size()); }
    qint64 rowCount() const { return qint64(wide_ ? wideRows_.size() : narrowRows_.size()); }
    int logOf(qint64 row) const
    {
        return wide_ ? wideRows_[std::size_t(row)] : narrowRows_[std::size_t(row)];
    }
    Row at(qint64 row) const;
    // The row showing that line, or -1 when it is not shown.
    qint64 rowOf(int log, qint64 line) const;
    // The row of that line or, hidden, of the next shown line of its log; rowCount() when none.
    qint64 rowAtOrAfter(int log, qint64 line) const;
    // As lineAtTime over one log: of the rows dated at or after time, one with the earliest date
    // (the first row of those); -1 when none is.
    qint64 rowAtTime(quint32 time) const;
    // Shown lines of one log, in its order.
    qint64 shownLines(int log) const;

    // Rows [first, last): visit(row, log, line), without a lookup per row.
    template <class Visit> void forEachRow(qint64 first, qint64 last, Visit&& visit) const;

    std::size_t heapBytes() const;

private:
    struct Kept {
        bool all = true;
        qint64 count = 0;
        std::vector<quint32> lines; // when not all
        qint64 line(qint64 ordinal) const { return all ? ordinal : qint64(lines[ordinal]); }
    };
    friend class MergeRun;
    // Rows of log before row (its ordinal among its shown lines).
    qint64 ordinalAt(qint64 row) const;

    LogIndexes logs_;
    // Every row's log: a byte for up to 255 logs, two beyond.
    template <class F> decltype(auto) withRows(F&& f) const
    {
        return wide_ ? f(wideRows_) : f(narrowRows_);
    }
    bool wide_ = false;
    std::vector<quint8> narrowRows_;
    std::vector<quint16> wideRows_;
    std::vector<quint32> base_; // blocks x logs: rows of each log before the block
    std::vector<Kept> kept_;
};

template <class Visit> void MergedRows::forEachRow(qint64 first, qint64 last, Visit&& visit) const
{
    last = qMin(last, rowCount());
    if (first < 0 || first >= last)
        return;
    const std::size_t k = logs_.size();
    const std::size_t block = std::size_t(first / BlockRows);
    std::vector<qint64> next(base_.begin() + qsizetype(block * k),
                             base_.begin() + qsizetype(block * k + k));
    withRows([&](const auto& rows) {
        for (qint64 r = qint64(block) * BlockRows; r < first; ++r)
            ++next[rows[std::size_t(r)]];
        for (qint64 r = first; r < last; ++r) {
            const int log = rows[std::size_t(r)];
            visit(r, log, kept_[std::size_t(log)].line(next[std::size_t(log)]++));
        }
    });
}
