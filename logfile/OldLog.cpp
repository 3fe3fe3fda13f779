// Counting the old log's lines at memory speed, and finding its last lines from its end.
#include "logfile/OldLog.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <thread>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr qint64 block = 64;

// Bit k of each mask is set when byte k of the 64 is CR, or LF.
struct Masks {
    std::uint64_t cr = 0;
    std::uint64_t lf = 0;
};

Masks masksOf(const char* p)
{
    Masks m;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        m.cr |= std::uint64_t(std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)))) << 16 * k;
        m.lf |= std::uint64_t(std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)))) << 16 * k;
    }
#else
    for (int k = 0; k < 64; ++k) {
        m.cr |= std::uint64_t(p[k] == '\r') << k;
        m.lf |= std::uint64_t(p[k] == '\n') << k;
    }
#endif
    return m;
}

// Every CR or LF ends a line, except an LF right after a CR, which belongs to it. The lines
// are in joined form as long as every CR is followed by an LF and every LF follows a CR.
class Counter {
public:
    explicit Counter(bool afterCr) : carry_(afterCr) {}
    void add(const char* p, qint64 at)
    {
        const Masks m = masksOf(p);
        const std::uint64_t afterCr = m.cr << 1 | carry_;
        carry_ = m.cr >> 63;
        lines += std::popcount(m.cr) + std::popcount(m.lf & ~afterCr);
        if (broken)
            return;
        if (const std::uint64_t bad = m.lf ^ afterCr) {
            // The first line end that is not CR LF: its line starts after the last LF before it.
            const std::uint64_t before = m.lf & ((std::uint64_t(1) << std::countr_zero(bad)) - 1);
            if (before)
                lastJoined = at + 64 - std::countl_zero(before);
            broken = true;
        } else if (m.lf) {
            lastJoined = at + 64 - std::countl_zero(m.lf);
        }
    }

    qint64 lines = 0;
    qint64 lastJoined = -1; // the end of the last line in joined form, if any
    bool broken = false;    // a line end that is not CR LF came

private:
    std::uint64_t carry_;
};

constexpr qint64 page = 4096;

struct Aligned {
    void operator()(char* p) const { ::operator delete(p, std::align_val_t(page)); }
};

// Chunks are whole pages, except for a source read in smaller ones (the tests' 64 bytes).
qint64 roundedChunk(qint64 chunk)
{
    const qint64 unit = chunk >= page ? page : block;
    return std::max<qint64>(block, (chunk + unit - 1) / unit * unit);
}

// One stretch of the old log, [begin, end), begin a multiple of the block.
Counter countRange(const OldLogSource& source, qint64 begin, qint64 end)
{
    const qint64 chunk = roundedChunk(source.chunk);
    // Page-aligned, as are the offsets: what lets the system read past its cache.
    const std::unique_ptr<char, Aligned> owned(
        static_cast<char*>(::operator new(size_t(chunk + block), std::align_val_t(page))));
    char* const buffer = owned.get();
    char before = 0;
    if (begin > 0)
        source.read(begin - 1, &before, 1);
    Counter counter(before == '\r');
    for (qint64 at = begin; at < end; at += chunk) {
        const qint64 want = std::min(chunk, end - at);
        const qint64 got = source.read(at, buffer, want);
        // The tail of the last chunk is padded with bytes that end no line.
        std::memset(buffer + got, 0, size_t(block - got % block) % block);
        for (qint64 k = 0; k < got; k += block)
            counter.add(buffer + k, at + k);
        if (got < want)
            break;
    }
    return counter;
}

// A big log is counted in stretches side by side: one core alone copies a cached file out of
// the kernel at only a few GB/s, and a file whose pages are not cached (one that shares its
// blocks with the file before it, as every merge on XFS or btrfs leaves it) comes in fastest by
// many reads at once: 100 MB from a loop-mounted XFS in about 13 ms with 16 x 512 KiB, against
// about 45 ms with 8 x 1 MiB.
constexpr qint64 stretchMin = qint64(4) << 20;
constexpr int stretchesMax = 16;

std::vector<Counter> countStretches(const OldLogSource& source)
{
    const int n = int(std::clamp<qint64>(source.size / stretchMin, 1, stretchesMax));
    // Stretches start on pages; the last one runs to the end of the file whatever the rounding,
    // so that no byte past the last page edge goes uncounted.
    const qint64 step = source.size / n / page * page;
    std::vector<Counter> counters(size_t(n), Counter(false));
    std::vector<std::exception_ptr> errors(static_cast<size_t>(n));
    auto count = [&](int k) {
        try {
            const qint64 end = k + 1 < n ? (k + 1) * step : source.size;
            counters[size_t(k)] = countRange(source, k * step, end);
        } catch (...) {
            errors[size_t(k)] = std::current_exception();
        }
    };
    // Standard threads, joined here: a thread sanitizer sees every hand-over between them.
    std::vector<std::thread> threads;
    for (int k = 1; k < n; ++k)
        threads.emplace_back(count, k);
    count(0);
    for (std::thread& thread : threads)
        thread.join();
    for (const std::exception_ptr& error : errors)
        if (error)
            std::rethrow_exception(error);
    return counters;
}

} // namespace

OldLogSource memorySource(const QByteArray& bytes, qint64 chunk)
{
    return {bytes.size(),
            [bytes](qint64 offset, char* data, qint64 length) {
                const qint64 n = std::clamp<qint64>(bytes.size() - offset, 0, length);
                std::memcpy(data, bytes.constData() + offset, size_t(n));
                return n;
            },
            chunk};
}

OldLogCount countOldLog(const OldLogSource& source)
{
    if (source.size == 0)
        return {};
    OldLogCount count;
    bool broken = false;
    for (const Counter& stretch : countStretches(source)) {
        count.lines += stretch.lines;
        if (!broken && stretch.lastJoined >= 0)
            count.joinedEnd = stretch.lastJoined;
        broken = broken || stretch.broken;
    }
    // A last line without a line end still counts as a line.
    char last = 0;
    source.read(source.size - 1, &last, 1);
    if (last != '\r' && last != '\n')
        ++count.lines;
    return count;
}

namespace {

// Reads the source backwards, a chunk at a time, one byte per call.
class Backwards {
public:
    Backwards(const OldLogSource& source)
        : source_(source), buffer_(size_t(roundedChunk(source.chunk / 16)))
    {}
    // The byte at position p (0 <= p < size).
    char at(qint64 p)
    {
        if (p < start_ || p >= start_ + filled_) {
            start_ = std::max<qint64>(0, p + 1 - qint64(buffer_.size()));
            filled_ = source_.read(start_, buffer_.data(), p + 1 - start_);
        }
        return p - start_ < filled_ ? buffer_[size_t(p - start_)] : 0;
    }

private:
    const OldLogSource& source_;
    std::vector<char> buffer_;
    qint64 start_ = 0;
    qint64 filled_ = 0;
};

bool endsLine(char c)
{
    return c == '\r' || c == '\n';
}

} // namespace

OldLogTail tailOfOldLog(const OldLogSource& source)
{
    OldLogTail tail;
    Backwards bytes(source);
    qint64 end = source.size; // where the line end of the next line up stops
    while (end > 0 && tail.count < searchWindow) {
        qint64 stop = end; // where the text of the line stops
        const char c = bytes.at(end - 1);
        if (c == '\n')
            stop = end >= 2 && bytes.at(end - 2) == '\r' ? end - 2 : end - 1;
        else if (c == '\r')
            stop = end - 1;
        qint64 begin = stop;
        while (begin > 0 && !endsLine(bytes.at(begin - 1)))
            --begin;
        tail.lines[size_t(tail.count++)] = {begin, stop - begin};
        end = begin;
    }
    return tail;
}

QByteArray readSpan(const OldLogSource& source, LineSpan span)
{
    QByteArray bytes(span.length, Qt::Uninitialized);
    bytes.truncate(source.read(span.begin, bytes.data(), span.length));
    return bytes;
}
