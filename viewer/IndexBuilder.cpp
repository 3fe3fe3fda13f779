// The scan of one stretch and the hand-over of stretches in order.
#include "viewer/IndexBuilder.h"

#include "logfile/LogLines.h"
#include "viewer/KindTable.h"
#include "viewer/LineKind.h"

#include <cstring>
#include <unordered_map>

namespace {

// A stretch's kinds: local ids by key (a stretch has a few dozen), and the lines already seen by
// the bytes that decided their key, so that a line like one before it costs a comparison of a
// few dozen bytes instead of the kind rule and a lookup: the rule is most of a scan's time.
class LocalKinds {
public:
    explicit LocalKinds(IndexPiece* piece) : piece_(piece), seen_(Sets * Ways) {}

    // The kind of a line's head (the line cut at HeadBytes).
    quint16 kindOf(QByteArrayView head)
    {
        if (!IsLogDateLine(head)) {
            if (head.size() == 40 && LineKind::isSeparator(head))
                return fixedId(&separator_, "(separator)");
            return fixedId(&undated_, "(undated)");
        }
        if (head.size() <= Stamp) { // a stamp alone: no message to compare
            char key[LineKind::KeyBytes + 16];
            return idOf(key, LineKind::kindKey(head, key));
        }
        const std::size_t set = setOf(head);
        Seen* const ways = &seen_[set * Ways];
        for (int w = 0; w < used_[set]; ++w) {
            if (matches(ways[w], head))
                return ways[w].id;
        }
        char key[LineKind::KeyBytes + 16];
        LineKind::KeySource source;
        const quint16 id = idOf(key, LineKind::datedKindKey(head, key, &source));
        if (source.runs <= LineKind::KeySource::MaxRuns) {
            const int w = used_[set] < Ways ? used_[set]++ : next_[set]++ % Ways;
            remember(&ways[w], head, source, id);
        }
        return id;
    }

private:
    static constexpr qsizetype Stamp = 19; // the key is worked out from the bytes after it
    static constexpr int Sets = 32, Ways = 4;
    struct Seen {
        quint16 id;
        quint8 length; // bytes [Stamp, Stamp + length) decided the key
        bool atLineEnd;
        quint8 runs;
        quint8 runBegin[LineKind::KeySource::MaxRuns], runEnd[LineKind::KeySource::MaxRuns];
        uchar bytes[LineKind::HeadBytes - Stamp]; // digits of the runs as '0'
    };

    static std::size_t setOf(QByteArrayView head)
    {
        quint64 w[2] = {0, 0};
        std::memcpy(w, head.data() + Stamp, std::size_t(qMin<qsizetype>(16, head.size() - Stamp)));
        return std::size_t((w[0] * 0x9E3779B97F4A7C15ull ^ w[1] * 0xC2B2AE3D27D4EB4Full) >> 59);
    }

    static bool matches(const Seen& s, QByteArrayView head)
    {
        const qsizetype n = head.size() - Stamp;
        if (s.atLineEnd ? n != s.length : n < s.length)
            return false;
        uchar bytes[LineKind::HeadBytes];
        std::memcpy(bytes, head.data() + Stamp, s.length);
        for (int r = 0; r < s.runs; ++r) {
            for (int i = s.runBegin[r]; i < s.runEnd[r]; ++i) {
                if (bytes[i] < '0' || bytes[i] > '9')
                    return false;
                bytes[i] = '0';
            }
        }
        return std::memcmp(bytes, s.bytes, s.length) == 0;
    }

    static void remember(Seen* s, QByteArrayView head, const LineKind::KeySource& source,
                         quint16 id)
    {
        s->id = id;
        s->length = quint8(source.end - Stamp);
        s->atLineEnd = source.atLineEnd;
        s->runs = quint8(source.runs);
        std::memcpy(s->bytes, head.data() + Stamp, s->length);
        for (int r = 0; r < source.runs; ++r) {
            s->runBegin[r] = quint8(source.run[r].begin - Stamp);
            s->runEnd[r] = quint8(source.run[r].end - Stamp);
            std::memset(s->bytes + s->runBegin[r], '0', std::size_t(s->runEnd[r] - s->runBegin[r]));
        }
    }

    template <std::size_t N> quint16 fixedId(int* id, const char (&key)[N])
    {
        if (*id < 0)
            *id = idOf(key, N - 1);
        return quint16(*id);
    }

    quint16 idOf(const char* key, qsizetype n)
    {
        const std::string_view k(key, size_t(n));
        auto it = ids_.find(k);
        if (it != ids_.end())
            return it->second;
        const auto id = quint16(qMin<std::size_t>(piece_->keys.size(), 0xFFFF));
        piece_->keys.emplace_back(key, n);
        const QByteArray& stored = piece_->keys.back();
        // The map's views point into the keys' own buffers, which moving a QByteArray keeps.
        ids_.emplace(std::string_view(stored.constData(), size_t(stored.size())), id);
        return id;
    }

    IndexPiece* piece_;
    std::unordered_map<std::string_view, quint16> ids_;
    std::vector<Seen> seen_;
    int used_[Sets] = {};
    int next_[Sets] = {};
    int undated_ = -1;
    int separator_ = -1;
};

// The line [at, stop) joins the piece; only its first bytes decide its kind and time.
void addLine(ScanScratch* lines, LocalKinds& kinds, qint64 begin, qint64 at, const char* line,
             qint64 length)
{
    const QByteArrayView head(line, qMin<qint64>(length, LineKind::HeadBytes));
    lines->starts.push_back(quint32(at - begin));
    lines->times.push_back(LineKind::stampTime(head));
    lines->kinds.push_back(kinds.kindOf(head));
}

// The lines gathered are packed here, on the worker thread, at their exact size: growing and
// shrinking each stretch's vectors would leave holes in the heap that add up to the index again.
void packLines(const ScanScratch& lines, IndexPiece* piece)
{
    piece->lines.pack(lines.starts.data(), lines.times.data(), lines.kinds.data(),
                      lines.starts.size());
    piece->counts.assign(piece->keys.size(), 0);
    for (quint16 kind : lines.kinds)
        ++piece->counts[kind];
}

} // namespace

bool scanStretch(const LogReader& reader, qint64 begin, qint64 end, qint64 chunkBytes,
                 IndexPiece* piece, ScanScratch* scratchSpace)
{
    piece->begin = begin;
    piece->end = end;
    const qint64 size = reader.size();
    ScanScratch local;
    ScanScratch* const lines = scratchSpace ? scratchSpace : &local;
    lines->starts.clear();
    lines->times.clear();
    lines->kinds.clear();
    LocalKinds kinds(piece);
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
                addLine(lines, kinds, begin, open, base + open, (q - base) - open);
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
            addLine(lines, kinds, begin, open, base + open,
                    findLineEnd(base + open, headEnd) - (base + open));
        }
    }
    packLines(*lines, piece);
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

void IndexBuilder::work()
{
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
