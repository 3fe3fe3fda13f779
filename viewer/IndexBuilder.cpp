// The scan of one stretch and the hand-over of stretches in order.
#include "viewer/IndexBuilder.h"

#include "logfile/LogLines.h"
#include "viewer/LineKind.h"
#include "viewer/StretchKinds.h"

#include <cstring>

namespace {

// The line [at, stop) joins the piece; only its first bytes decide its kind and time.
void addLine(ScanScratch* scratch, IndexPiece* piece, StretchKinds& kinds, qint64 at,
             const char* line, qint64 length)
{
    const QByteArrayView head(line, qMin<qint64>(length, LineKind::HeadBytes));
    const quint16 kind = kinds.kindOf(head);
    ++piece->counts[kind];
    scratch->lines.add(quint32(at - piece->begin), LineKind::stampTime(head), kind);
}

} // namespace

bool scanStretch(const LogReader& reader, qint64 begin, qint64 end, qint64 chunkBytes,
                 IndexPiece* piece, ScanScratch* scratchSpace)
{
    piece->begin = begin;
    piece->end = end;
    const qint64 size = reader.size();
    ScanScratch local;
    ScanScratch* const scratch = scratchSpace ? scratchSpace : &local;
    scratch->lines.take(); // whatever a failed stretch left
    StretchKinds kinds(piece);
    std::vector<char> buffer(std::size_t(chunkBytes + LineKind::HeadBytes + 1));
    for (qint64 c = begin; c < end; c += chunkBytes) {
        const qint64 c2 = qMin(c + chunkBytes, end);
        // One byte before the chunk (is its first byte a line start?) and a head after it.
        const qint64 from = c > 0 ? c - 1 : 0;
        const qint64 to = qMin(size, c2 + LineKind::HeadBytes);
        if (!reader.read(from, buffer.data(), to - from))
            return false;
        const char* const base = buffer.data() - from;
        const char* const bufEnd = base + to;
        if (c2 == end)
            piece->endsAtLineEnd = base[end - 1] == '\r' || base[end - 1] == '\n';
        // A line is added when its end is found, so that its length is known without a search;
        // one still open at the end of the chunk is added from the head the buffer holds.
        qint64 open = -1;
        if (c == begin &&
            (c == 0 || base[c - 1] == '\n' || (base[c - 1] == '\r' && base[c] != '\n')))
            open = c;
        // Every CR or LF in [c, c2) may end a line; memchr for each, each pointer kept until
        // passed, so that a file with only one of them is still scanned once.
        const char* p = base + c;
        const char* const stop = base + c2;
        const char* cr = static_cast<const char*>(std::memchr(p, '\r', size_t(stop - p)));
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(stop - p)));
        while (cr || lf) {
            const char* q = (cr && (!lf || cr < lf)) ? cr : lf;
            const char* next = q + 1;
            if (open >= 0) {
                addLine(scratch, piece, kinds, open, base + open, (q - base) - open);
                open = -1;
            }
            if (*q == '\r') {
                cr = static_cast<const char*>(std::memchr(next, '\r', size_t(stop - next)));
                if (next < bufEnd && *next == '\n') // the LF of CR LF starts the line
                    continue;
            } else {
                lf = static_cast<const char*>(std::memchr(next, '\n', size_t(stop - next)));
            }
            const qint64 at = next - base;
            if (at < end && at < size)
                open = at;
        }
        if (open >= 0) {
            const char* headEnd = base + qMin<qint64>(to, open + LineKind::HeadBytes);
            addLine(scratch, piece, kinds, open, base + open,
                    findLineEnd(base + open, headEnd) - (base + open));
        }
    }
    piece->lines = scratch->lines.take();
    return true;
}

IndexBuilder::IndexBuilder(std::shared_ptr<const LogReader> reader, IndexOptions options,
                           PieceReady ready)
    : reader_(std::move(reader)), options_(options), ready_(std::move(ready))
{
    const qint64 size = qMax<qint64>(0, reader_->size() - options_.from);
    stretches_ =
        std::size_t(qMax<qint64>(1, (size + options_.stretchBytes - 1) / options_.stretchBytes));
    finished_.resize(stretches_);
    ok_.resize(stretches_, true);
}

IndexBuilder::~IndexBuilder()
{
    cancel();
    wait();
}

void IndexBuilder::wait()
{
    for (std::thread& t : threads_)
        t.join();
    threads_.clear();
}

void IndexBuilder::start()
{
    int n = options_.threads > 0 ? options_.threads
                                 : int(qBound(1u, std::thread::hardware_concurrency(), 8u));
    n = int(qMin<std::size_t>(std::size_t(n), stretches_));
    for (int i = 0; i < n; ++i)
        threads_.emplace_back([this] { work(); });
}

bool IndexGate::enter(const std::atomic<bool>& cancelled)
{
    std::unique_lock<std::mutex> hold(lock_);
    while (free_ == 0) {
        if (cancelled)
            return false;
        turn_.wait_for(hold, std::chrono::milliseconds(10));
    }
    --free_;
    return true;
}

void IndexGate::leave()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        ++free_;
    }
    turn_.notify_one();
}

void IndexBuilder::work()
{
    IndexGate* gate = options_.gate.get();
    if (gate && !gate->enter(cancelled_))
        return;
    struct Leave {
        IndexGate* gate;
        ~Leave()
        {
            if (gate)
                gate->leave();
        }
    } leave{gate};
    const qint64 size = reader_->size();
    ScanScratch scratch; // reused by every stretch this thread scans
    for (;;) {
        const std::size_t s = next_++;
        if (s >= stretches_ || cancelled_)
            return;
        const qint64 begin = qMin(size, options_.from + qint64(s) * options_.stretchBytes);
        const qint64 end = qMin(size, begin + options_.stretchBytes);
        IndexPiece piece;
        const bool ok = scanStretch(*reader_, begin, end, options_.chunkBytes, &piece, &scratch);
        done_ += end - begin;
        deliver(s, std::move(piece), ok);
    }
}

// Whoever finishes the stretch that is next in order hands it over, and every finished one
// after it; the others only park theirs.
void IndexBuilder::deliver(std::size_t stretch, IndexPiece&& piece, bool ok)
{
    std::lock_guard<std::mutex> hold(lock_);
    finished_[stretch] = std::make_unique<IndexPiece>(std::move(piece));
    ok_[stretch] = ok;
    while (delivered_ < stretches_ && finished_[delivered_] && !failed_ && !cancelled_) {
        const std::size_t s = delivered_++;
        std::unique_ptr<IndexPiece> p = std::move(finished_[s]);
        const bool good = ok_[s];
        failed_ = !good;
        if (!good)
            p = std::make_unique<IndexPiece>();
        ready_(std::move(*p), delivered_ == stretches_ || !good, good);
    }
}
