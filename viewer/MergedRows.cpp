// The merge: every log's keys worked out on its own, then counted into the seconds of a window
// over all logs at once, so that a row costs a couple of loads and stores.
#include "viewer/MergedRows.h"

#include "viewer/ParallelFor.h"

#include <algorithm>

FleetKinds fleetKinds(const LogIndexes& logs, const KindTable* order)
{
    FleetKinds f;
    for (int id = 0; order && id < order->size(); ++id)
        f.table.idOf(order->key(quint16(id)));
    for (const auto& index : logs) {
        const KindTable& kinds = index->kinds();
        std::vector<quint16> ids(std::size_t(kinds.size()));
        for (int id = 0; id < kinds.size(); ++id) {
            ids[std::size_t(id)] = f.table.idOf(kinds.key(quint16(id)));
            f.table.addCount(ids[std::size_t(id)], kinds.count(quint16(id)));
        }
        f.idOf.push_back(std::move(ids));
    }
    return f;
}

std::vector<std::vector<bool>> shownPerLog(const FleetKinds& kinds, const std::vector<bool>& shown)
{
    std::vector<std::vector<bool>> out;
    for (const std::vector<quint16>& ids : kinds.idOf) {
        std::vector<bool> s(ids.size(), true);
        for (std::size_t id = 0; id < ids.size(); ++id)
            s[id] = ids[id] >= shown.size() || shown[ids[id]];
        out.push_back(std::move(s));
    }
    return out;
}

namespace {

constexpr quint32 WindowBits = 16;
constexpr quint32 Window = 1u << WindowBits; // seconds: a row's second in its window in 16 bits

// One log's shown lines as the merge needs them: the windows in order, with how many lines each
// holds and where its lines begin in the index, and what the key needs to be worked out again
// from there. The keys themselves are worked out anew where they are counted and placed: kept,
// they would cost two bytes a row for as long as the merge runs.
struct LogKeys {
    struct Run {
        quint32 window;
        quint32 lines;
        qint64 firstLine; // the index's line of its first row
        quint32 carry;    // the time carried into that line
        quint32 key;      // the key of the row before it
    };
    std::vector<Run> windows;
};

// A line's key is its time (an undated line's, that of the dated line before it) or, when its
// log's clock went back, the latest key before it in that log: taking the earliest next line
// among the logs compares only lines that are next, so a line dated earlier than a line before
// it in its own log comes as soon as that line has, which is where this key puts it. With keys
// that never go back, the merge is a sort by (key, log, line).
struct KeyScan {
    const std::vector<bool>* shown;
    TimeSpan span;
    const std::vector<quint32>* matching;

    bool keep(qint64 line, quint16 kind, quint32 time, std::size_t& match) const
    {
        if (shown && kind < shown->size() && !(*shown)[kind])
            return false;
        if (!span.isEmpty() && (time == 0 || !span.contains(time)))
            return false;
        if (matching) {
            while (match < matching->size() && qint64((*matching)[match]) < line)
                ++match;
            return match < matching->size() && qint64((*matching)[match]) == line;
        }
        return true;
    }
    // keptLines is nullptr when every line is kept.
    LogKeys scan(const LineIndex& index, std::vector<quint32>* keptLines) const
    {
        LogKeys k;
        quint32 carry = 0, key = 0;
        std::size_t match = 0;
        index.forEachLine(0, index.lineCount(), [&](qint64 line, quint16 kind, quint32 time) {
            const quint32 carried = carry;
            if (time != 0)
                carry = time;
            if (keptLines && !keep(line, kind, time, match))
                return;
            const quint32 before = key;
            key = std::max(key, carry);
            if (k.windows.empty() || k.windows.back().window != key >> WindowBits)
                k.windows.push_back({key >> WindowBits, 0, line, carried, before});
            ++k.windows.back().lines;
            if (keptLines)
                keptLines->push_back(quint32(line));
        });
        return k;
    }
};

} // namespace

// The merge as a counting sort, a window of seconds at a time: the rows of each second counted
// over every log, then each log's rows written in its order to the places of their seconds. A
// row costs no comparison between logs and no branch that depends on the data. The logs' keys
// are worked out on a few threads beforehand, and the windows, each writing rows of its own,
// are sorted on a few threads too.
class MergeRun {
public:
    MergeRun(MergedRows& rows, std::vector<LogKeys>& keys) : rows_(rows), keys_(keys) {}
    void run();

private:
    struct Part {
        quint32 window;
        quint32 log;
        quint32 lines;
        std::size_t read; // its first row's place among its log's rows
        qint64 firstLine;
        quint32 carry, key;
    };
    struct Slice { // one window's parts
        std::size_t first, last;
        std::size_t row; // where its rows begin
    };
    template <class Row> void sortWindow(const Slice& w, std::vector<quint32>& places, Row* out);
    // add(second) for each row of the part, in its log's order.
    template <class Add> void keysOf(const Part& p, Add&& add) const;
    void countBlocks();
    template <class Rows> void countBlocks(const Rows& rows);

    MergedRows& rows_;
    std::vector<LogKeys>& keys_;
    std::vector<Part> parts_;
};

template <class Add> void MergeRun::keysOf(const Part& p, Add&& add) const
{
    const LineIndex& index = *rows_.logs_[p.log];
    const MergedRows::Kept& kept = rows_.kept_[p.log];
    quint32 carry = p.carry, key = p.key;
    if (kept.all) {
        index.forEachLine(p.firstLine, p.firstLine + p.lines, [&](qint64, quint16, quint32 t) {
            carry = t ? t : carry;
            key = std::max(key, carry);
            add(quint16(key & (Window - 1)));
        });
        return;
    }
    // Every line counts for the time carried, only the kept ones are rows.
    const quint32* next = kept.lines.data() + p.read;
    const qint64 last = qint64(kept.lines[p.read + p.lines - 1]) + 1;
    index.forEachLine(p.firstLine, last, [&](qint64 line, quint16, quint32 t) {
        carry = t ? t : carry;
        if (line != qint64(*next))
            return;
        ++next;
        key = std::max(key, carry);
        add(quint16(key & (Window - 1)));
    });
}

// A window's keys are worked out once into a buffer of the thread's own, when they fit in it; a
// window that holds more rows (every log's lines within the same 18 hours) works them out twice
// rather than hold two bytes for each of its rows.
constexpr std::size_t BufferedRows = 1 << 20;

template <class Row>
void MergeRun::sortWindow(const Slice& w, std::vector<quint32>& places, Row* out)
{
    std::size_t rows = 0;
    for (std::size_t i = w.first; i < w.last; ++i)
        rows += parts_[i].lines;
    const bool buffered = rows <= BufferedRows;
    const std::unique_ptr<quint16[]> buffer(buffered ? new quint16[rows] : nullptr);
    quint32 low = Window - 1, high = 0;
    std::size_t at = 0;
    for (std::size_t i = w.first; i < w.last; ++i) {
        bool first = true; // a part's keys never go back: its first is its least
        keysOf(parts_[i], [&](quint16 s) {
            ++places[s];
            if (buffered)
                buffer[at++] = s;
            if (first)
                low = std::min<quint32>(low, s);
            first = false;
            high = std::max<quint32>(high, s);
        });
    }
    quint32 place = 0;
    for (quint32 s = low; s <= high; ++s) {
        const quint32 n = places[s];
        places[s] = place;
        place += n;
    }
    Row* const o = out + w.row;
    at = 0;
    for (std::size_t i = w.first; i < w.last; ++i) {
        const Row log = Row(parts_[i].log);
        if (buffered) {
            for (const quint16 *s = buffer.get() + at, *end = s + parts_[i].lines; s < end; ++s)
                o[places[*s]++] = log;
            at += parts_[i].lines;
        } else {
            keysOf(parts_[i], [&](quint16 s) { o[places[s]++] = log; });
        }
    }
    std::fill(places.begin() + low, places.begin() + high + 1, 0);
}

void MergeRun::run()
{
    for (std::size_t log = 0; log < keys_.size(); ++log) {
        std::size_t read = 0;
        for (const LogKeys::Run& r : keys_[log].windows) {
            parts_.push_back({r.window, quint32(log), r.lines, read, r.firstLine, r.carry, r.key});
            read += r.lines;
        }
    }
    std::sort(parts_.begin(), parts_.end(), [](const Part& a, const Part& b) {
        return a.window != b.window ? a.window < b.window : a.log < b.log;
    });
    std::vector<Slice> windows;
    std::size_t rows = 0;
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        if (i == 0 || parts_[i].window != parts_[i - 1].window)
            windows.push_back({i, i, rows});
        windows.back().last = i + 1;
        rows += parts_[i].lines;
    }
    rows_.wide_ = keys_.size() > 0xFF;
    if (rows_.wide_)
        rows_.wideRows_.resize(rows);
    else
        rows_.narrowRows_.resize(rows);
    parallelFor(windows.size(), [&](std::size_t i) {
        // Every window leaves its seconds at 0 again.
        thread_local std::vector<quint32> places;
        if (places.size() != Window)
            places.assign(Window, 0);
        if (rows_.wide_)
            sortWindow(windows[i], places, rows_.wideRows_.data());
        else
            sortWindow(windows[i], places, rows_.narrowRows_.data());
    });
    countBlocks();
}

// Every 1,024 rows, the rows of each log before them: each block counted on its own, then
// added up.
void MergeRun::countBlocks()
{
    rows_.withRows([&](const auto& rows) { countBlocks(rows); });
}

template <class Rows> void MergeRun::countBlocks(const Rows& rows)
{
    const std::size_t k = keys_.size(), block = MergedRows::BlockRows;
    const std::size_t blocks = (rows.size() + block - 1) / block;
    std::vector<quint32>& base = rows_.base_;
    base.assign(blocks * k, 0);
    // The counts of block b are kept at b + 1 until they are added up.
    parallelFor(blocks, [&](std::size_t b) {
        if (b + 1 == blocks)
            return;
        quint32* counts = base.data() + (b + 1) * k;
        const std::size_t end = std::min(rows.size(), (b + 1) * block);
        for (std::size_t r = b * block; r < end; ++r)
            ++counts[rows[r]];
    });
    for (std::size_t b = 2; b < blocks; ++b)
        for (std::size_t log = 0; log < k; ++log)
            base[b * k + log] += base[(b - 1) * k + log];
}

struct MergeKeys {
    std::shared_ptr<const LineIndex> index;
    qint64 lines = 0;
    LogKeys keys;
};

std::shared_ptr<const MergeKeys> mergeKeysOf(std::shared_ptr<const LineIndex> index)
{
    auto k = std::make_shared<MergeKeys>();
    k->keys = KeyScan{nullptr, {}, nullptr}.scan(*index, nullptr);
    k->lines = index->lineCount();
    k->index = std::move(index);
    return k;
}

MergedRows MergedRows::merge(LogIndexes logs, const MergeFilter& filter,
                             const std::vector<std::shared_ptr<const MergeKeys>>& ready)
{
    MergedRows m;
    if (logs.size() > 0xFFFF)
        logs.resize(0xFFFF); // a row names its log in two bytes
    m.logs_ = std::move(logs);
    const std::size_t k = m.logs_.size();
    m.kept_.resize(k);
    std::vector<LogKeys> keys(k);
    parallelFor(k, [&](std::size_t log) {
        const std::vector<bool>* shown = log < filter.shown.size() ? &filter.shown[log] : nullptr;
        if (shown && std::all_of(shown->begin(), shown->end(), [](bool b) { return b; }))
            shown = nullptr;
        const std::vector<quint32>* matching =
            log < filter.matching.size() ? filter.matching[log] : nullptr;
        Kept& kept = m.kept_[log];
        kept.all = !shown && !matching && filter.span.isEmpty();
        const MergeKeys* made = log < ready.size() ? ready[log].get() : nullptr;
        if (kept.all && made && made->index == m.logs_[log] &&
            made->lines == m.logs_[log]->lineCount())
            keys[log] = made->keys;
        else
            keys[log] = KeyScan{shown, filter.span, matching}.scan(
                *m.logs_[log], kept.all ? nullptr : &kept.lines);
        kept.count = kept.all ? m.logs_[log]->lineCount() : qint64(kept.lines.size());
        kept.lines.shrink_to_fit();
    });
    MergeRun(m, keys).run();
    return m;
}

qint64 MergedRows::ordinalAt(qint64 row) const
{
    const int log = logOf(row);
    const std::size_t block = std::size_t(row / BlockRows);
    qint64 n = base_[block * logs_.size() + std::size_t(log)];
    withRows([&](const auto& rows) {
        for (qint64 r = qint64(block) * BlockRows; r < row; ++r)
            n += rows[std::size_t(r)] == log;
    });
    return n;
}

MergedRows::Row MergedRows::at(qint64 row) const
{
    const int log = logOf(row);
    return {log, kept_[std::size_t(log)].line(ordinalAt(row))};
}

qint64 MergedRows::shownLines(int log) const
{
    return kept_[std::size_t(log)].count;
}

qint64 MergedRows::rowAtOrAfter(int log, qint64 line) const
{
    if (log < 0 || log >= logCount())
        return rowCount();
    const Kept& kept = kept_[std::size_t(log)];
    const qint64 ordinal = kept.all ? qBound<qint64>(0, line, kept.count)
                                    : std::lower_bound(kept.lines.begin(), kept.lines.end(),
                                                       quint32(qMax<qint64>(0, line))) -
                                          kept.lines.begin();
    if (ordinal >= kept.count)
        return rowCount();
    // The last block whose count of this log's rows before it is at most ordinal holds it.
    const std::size_t k = logs_.size(), blocks = base_.size() / k;
    std::size_t lo = 0, hi = blocks;
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        (base_[mid * k + std::size_t(log)] <= ordinal ? lo : hi) = mid;
    }
    qint64 n = base_[lo * k + std::size_t(log)];
    return withRows([&](const auto& rows) {
        for (qint64 r = qint64(lo) * BlockRows; r < rowCount(); ++r) {
            if (rows[std::size_t(r)] == log && n++ == ordinal)
                return r;
        }
        return rowCount();
    });
}

qint64 MergedRows::rowOf(int log, qint64 line) const
{
    const qint64 row = rowAtOrAfter(log, line);
    return row < rowCount() && at(row).line == line ? row : -1;
}

qint64 MergedRows::rowAtTime(quint32 time) const
{
    // Each log's candidate on its own (a pass over its index), then the earliest of them.
    std::vector<std::pair<qint64, quint32>> found(logs_.size(), {-1, 0});
    parallelFor(logs_.size(), [&](std::size_t log) {
        const LineIndex& index = *logs_[log];
        const Kept& kept = kept_[log];
        auto& [line, t] = found[log];
        auto consider = [&](qint64 l, quint32 lt) {
            if (lt != 0 && lt >= time && (line < 0 || lt < t)) {
                line = l;
                t = lt;
            }
        };
        if (kept.all)
            index.forEachLine(0, index.lineCount(),
                              [&](qint64 l, quint16, quint32 lt) { consider(l, lt); });
        else
            for (quint32 l : kept.lines)
                consider(l, index.time(l));
    });
    qint64 best = -1;
    quint32 bestTime = 0;
    for (std::size_t log = 0; log < found.size(); ++log) {
        const auto [line, t] = found[log];
        if (line < 0 || (best >= 0 && t > bestTime))
            continue;
        const qint64 row = rowOf(int(log), line);
        if (best < 0 || t < bestTime || row < best) {
            best = row;
            bestTime = t;
        }
    }
    return best;
}

std::size_t MergedRows::heapBytes() const
{
    std::size_t bytes = narrowRows_.capacity() + wideRows_.capacity() * sizeof(quint16) +
                        base_.capacity() * sizeof(quint32);
    for (const Kept& k : kept_)
        bytes += sizeof(Kept) + k.lines.capacity() * sizeof(quint32);
    return bytes;
}
