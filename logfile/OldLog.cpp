// Counting the old log's lines at memory speed, and finding its last lines from its end.
#include "logfile/OldLog.h"

#include <bit>
#include <cstdint>
#include <cstring>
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
    void add(const char* p, qint64 at)
    {
        const Masks m = masksOf(p);
        const std::uint64_t afterCr = m.cr << 1 | carry_;
        carry_ = m.cr >> 63;
        result_.lines += std::popcount(m.cr) + std::popcount(m.lf & ~afterCr);
        if (!joined_)
            return;
        if (const std::uint64_t bad = m.lf ^ afterCr) {
            // The first line end that is not CR LF: its line starts after the last LF before it.
            const std::uint64_t before = m.lf & ((std::uint64_t(1) << std::countr_zero(bad)) - 1);
            if (before)
                result_.joinedEnd = at + 64 - std::countl_zero(before);
            joined_ = false;
        } else if (m.lf) {
            result_.joinedEnd = at + 64 - std::countl_zero(m.lf);
        }
    }
    OldLogCount finish(char last)
    {
        // A CR at the very end had no LF to follow, and a last line without a line end still
        // counts as a line; either way the joined form stopped before it.
        if (last != '\r' && last != '\n')
            ++result_.lines;
        return result_;
    }

private:
    OldLogCount result_;
    std::uint64_t carry_ = 0;
    bool joined_ = true;
};

qint64 roundedChunk(qint64 chunk)
{
    return std::max<qint64>(block, (chunk + block - 1) / block * block);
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
    const qint64 chunk = roundedChunk(source.chunk);
    std::vector<char> buffer(size_t(chunk + block));
    Counter counter;
    char last = 0;
    for (qint64 at = 0; at < source.size; at += chunk) {
        const qint64 want = std::min(chunk, source.size - at);
        const qint64 got = source.read(at, buffer.data(), want);
        // The tail of the last chunk is padded with bytes that end no line.
        std::memset(buffer.data() + got, 0, size_t(block - got % block) % block);
        for (qint64 k = 0; k < got; k += block)
            counter.add(buffer.data() + k, at + k);
        if (got > 0)
            last = buffer[size_t(got - 1)];
        if (got < want)
            break;
    }
    return counter.finish(last);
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
