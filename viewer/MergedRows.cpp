// The merge: every log's next lines decoded a few thousand at a time, and a calendar of seconds
// whose slots hold a bit per log, so that a row costs a couple of loads and no comparisons
// between logs; a log whose next line is far ahead waits in a small heap.
#include "viewer/MergedRows.h"

#include <algorithm>
#include <bit>
#include <queue>

FleetKinds fleetKinds(const LogIndexes& logs)
{
    FleetKinds f;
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

// One log's shown lines in order, with their times, a batch at a time.
class Cursor {
public:
    static constexpr qint64 Batch = 4096;

    Cursor(const LineIndex& index, const std::vector<bool>* shown, TimeSpan span,
           const std::vector<quint32>* matching, std::vector<quint32>* keptLines)
        : index_(index), shown_(shown), span_(span), matching_(matching), keptLines_(keptLines)
    {
        fill();
    }
    bool done() const { return pos_ == times_.size(); }
    quint32 head() const { return times_[pos_]; }
    void advance()
    {
        if (++pos_ == times_.size())
            fill();
    }

private:
    void fill();
    bool keep(qint64 line, quint16 kind, quint32 time)
    {
        if (shown_ && kind < shown_->size() && !(*shown_)[kind])
            return false;
        if (!span_.isEmpty() && (time == 0 || !span_.contains(time)))
            return false;
        if (matching_) {
            while (match_ < matching_->size() && qint64((*matching_)[match_]) < line)
                ++match_;
            return match_ < matching_->size() && qint64((*matching_)[match_]) == line;
        }
        return true;
    }

    const LineIndex& index_;
    const std::vector<bool>* shown_;
    TimeSpan span_;
    const std::vector<quint32>* matching_;
    std::vector<quint32>* keptLines_; // nullptr: every line is kept
    std::size_t match_ = 0;
    qint64 next_ = 0;   // the next line of the index to look at
    quint32 carry_ = 0; // the time of the last dated line so far
    std::vector<quint32> times_;
    std::size_t pos_ = 0;
};

void Cursor::fill()
{
    times_.clear();
    pos_ = 0;
    while (times_.empty() && next_ < index_.lineCount()) {
        const qint64 last = qMin(index_.lineCount(), next_ + Batch);
        index_.forEachLine(next_, last, [&](qint64 line, quint16 kind, quint32 time) {
            if (time != 0)
                carry_ = time;
            if (!keptLines_) {
                times_.push_back(carry_);
            } else if (keep(line, kind, time)) {
                times_.push_back(carry_);
                keptLines_->push_back(quint32(line));
            }
        });
        next_ = last;
    }
}

struct Waiting {
    quint32 time;
    int log;
    bool operator>(const Waiting& o) const { return time != o.time ? time > o.time : log > o.log; }
};

} // namespace

// The calendar holds the seconds [now, now + slots) with a bit per log in each; every log that
// has lines left is in it or in far, never both.
class MergeRun {
public:
    MergeRun(MergedRows& rows, std::vector<Cursor>& cursors)
        : rows_(rows), cursors_(cursors), k_(cursors.size()), words_((k_ + 63) / 64)
    {
        slots_ = 64;
        while (slots_ * 2 * words_ <= (1u << 16) && slots_ < (1u << 16))
            slots_ *= 2;
        bits_.assign(slots_ * words_, 0);
        used_.assign(slots_ / 64, 0);
        counts_.assign(k_, 0);
    }
    void run();

private:
    void place(int log);
    void takeRun(int log);
    std::size_t nextUsed(std::size_t from) const;

    MergedRows& rows_;
    std::vector<Cursor>& cursors_;
    std::size_t k_, words_, slots_ = 0;
    std::vector<quint64> bits_; // slots x words
    std::vector<quint64> used_; // a bit per slot that holds a log
    std::size_t inCalendar_ = 0;
    std::priority_queue<Waiting, std::vector<Waiting>, std::greater<>> far_;
    std::vector<quint32> counts_; // rows of each log so far
    quint64 now_ = 0;
};

void MergeRun::place(int log)
{
    const quint32 t = cursors_[std::size_t(log)].head();
    if (t >= now_ + slots_) {
        far_.push({t, log});
        return;
    }
    const std::size_t slot = t & (slots_ - 1);
    bits_[slot * words_ + std::size_t(log) / 64] |= quint64(1) << (log % 64);
    used_[slot / 64] |= quint64(1) << (slot % 64);
    ++inCalendar_;
}

// The log's lines while they are dated no later than now: lines dated earlier than now come
// from a clock that went back, and are the earliest of all next lines.
void MergeRun::takeRun(int log)
{
    Cursor& c = cursors_[std::size_t(log)];
    std::vector<quint16>& out = rows_.logOf_;
    do {
        if (out.size() % MergedRows::BlockRows == 0)
            rows_.base_.insert(rows_.base_.end(), counts_.begin(), counts_.end());
        out.push_back(quint16(log));
        ++counts_[std::size_t(log)];
        c.advance();
        if (c.done())
            return;
    } while (c.head() <= now_);
    place(log);
}

std::size_t MergeRun::nextUsed(std::size_t from) const
{
    const std::size_t words = used_.size();
    std::size_t w = from / 64;
    quint64 bits = used_[w] & (~quint64(0) << (from % 64));
    for (std::size_t n = 0; n <= words; ++n) {
        if (bits)
            return w * 64 + std::size_t(std::countr_zero(bits));
        w = (w + 1) % words;
        bits = used_[w];
    }
    return from; // not reached while inCalendar_ > 0
}

void MergeRun::run()
{
    quint32 first = 0xFFFFFFFFu;
    for (const Cursor& c : cursors_) {
        if (!c.done())
            first = std::min(first, c.head());
    }
    now_ = first;
    for (std::size_t log = 0; log < k_; ++log) {
        if (!cursors_[log].done())
            place(int(log));
    }
    const std::size_t mask = slots_ - 1;
    while (inCalendar_ > 0 || !far_.empty()) {
        while (!far_.empty() && far_.top().time < now_ + slots_) {
            const int log = far_.top().log;
            far_.pop();
            place(log);
        }
        if (inCalendar_ == 0) {
            now_ = far_.top().time;
            continue;
        }
        const std::size_t at = now_ & mask;
        now_ += (nextUsed(at) - at) & mask;
        const std::size_t slot = now_ & mask;
        used_[slot / 64] &= ~(quint64(1) << (slot % 64));
        quint64* bits = &bits_[slot * words_];
        for (std::size_t w = 0; w < words_; ++w) {
            while (bits[w]) {
                const int log = int(w * 64) + std::countr_zero(bits[w]);
                bits[w] &= bits[w] - 1;
                --inCalendar_;
                takeRun(log);
            }
        }
        ++now_;
    }
}

MergedRows MergedRows::merge(LogIndexes logs, const MergeFilter& filter)
{
    MergedRows m;
    if (logs.size() > 0xFFFF)
        logs.resize(0xFFFF); // a row names its log in two bytes
    m.logs_ = std::move(logs);
    const std::size_t k = m.logs_.size();
    m.kept_.resize(k);
    std::vector<Cursor> cursors;
    cursors.reserve(k);
    qint64 total = 0;
    for (std::size_t log = 0; log < k; ++log) {
        const std::vector<bool>* shown = log < filter.shown.size() ? &filter.shown[log] : nullptr;
        if (shown && std::all_of(shown->begin(), shown->end(), [](bool b) { return b; }))
            shown = nullptr;
        const std::vector<quint32>* matching =
            log < filter.matching.size() ? filter.matching[log] : nullptr;
        Kept& kept = m.kept_[log];
        kept.all = !shown && !matching && filter.span.isEmpty();
        cursors.emplace_back(*m.logs_[log], shown, filter.span, matching,
                             kept.all ? nullptr : &kept.lines);
        total += m.logs_[log]->lineCount();
    }
    if (std::all_of(m.kept_.begin(), m.kept_.end(), [](const Kept& k) { return k.all; }))
        m.logOf_.reserve(std::size_t(total));
    MergeRun(m, cursors).run();
    m.logOf_.shrink_to_fit();
    for (std::size_t log = 0; log < k; ++log) {
        Kept& kept = m.kept_[log];
        kept.count = kept.all ? m.logs_[log]->lineCount() : qint64(kept.lines.size());
        kept.lines.shrink_to_fit();
    }
    return m;
}

qint64 MergedRows::ordinalAt(qint64 row) const
{
    const int log = logOf(row);
    const std::size_t block = std::size_t(row / BlockRows);
    qint64 n = base_[block * logs_.size() + std::size_t(log)];
    for (qint64 r = qint64(block) * BlockRows; r < row; ++r)
        n += logOf_[std::size_t(r)] == log;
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
    const qint64 ordinal =
        kept.all ? qBound<qint64>(0, line, kept.count)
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
    for (qint64 r = qint64(lo) * BlockRows; r < rowCount(); ++r) {
        if (logOf_[std::size_t(r)] == log && n++ == ordinal)
            return r;
    }
    return rowCount();
}

qint64 MergedRows::rowOf(int log, qint64 line) const
{
    const qint64 row = rowAtOrAfter(log, line);
    return row < rowCount() && at(row).line == line ? row : -1;
}

qint64 MergedRows::rowAtTime(quint32 time) const
{
    qint64 best = -1;
    quint32 bestTime = 0;
    for (int log = 0; log < logCount(); ++log) {
        const LineIndex& index = *logs_[std::size_t(log)];
        const Kept& kept = kept_[std::size_t(log)];
        qint64 found = -1;
        quint32 t = 0;
        auto consider = [&](qint64 line, quint32 lt) {
            if (lt != 0 && lt >= time && (found < 0 || lt < t)) {
                found = line;
                t = lt;
            }
        };
        if (kept.all)
            index.forEachLine(0, index.lineCount(),
                              [&](qint64 line, quint16, quint32 lt) { consider(line, lt); });
        else
            for (quint32 line : kept.lines)
                consider(line, index.time(line));
        if (found < 0 || (best >= 0 && t > bestTime))
            continue;
        const qint64 row = rowOf(log, found);
        if (best < 0 || t < bestTime || row < best) {
            best = row;
            bestTime = t;
        }
    }
    return best;
}

std::size_t MergedRows::heapBytes() const
{
    std::size_t bytes = logOf_.capacity() * sizeof(quint16) + base_.capacity() * sizeof(quint32);
    for (const Kept& k : kept_)
        bytes += sizeof(Kept) + k.lines.capacity() * sizeof(quint32);
    return bytes;
}
