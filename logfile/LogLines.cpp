// Splitting and joining log lines, and the dated-line test; bytes only, nothing is converted.
#include "logfile/LogLines.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// Bytes of w equal to CR or LF get their high bit set; a match's lowest set bit is exact, which
// is all the search needs (the classic zero-byte trick can only misfire above a true match).
std::uint64_t lineEndBits(std::uint64_t w)
{
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    const std::uint64_t cr = w ^ (ones * '\r');
    const std::uint64_t lf = w ^ (ones * '\n');
    return (((cr - ones) & ~cr) | ((lf - ones) & ~lf)) & highs;
}

} // namespace

const char* findLineEnd(const char* p, const char* end)
{
    if constexpr (std::endian::native == std::endian::little) {
        // Eight bytes at a time: a 100 MB log is scanned at memory speed, not byte by byte.
        while (end - p >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            if (const std::uint64_t bits = lineEndBits(w))
                return p + std::countr_zero(bits) / 8;
            p += 8;
        }
    }
    while (p < end && *p != '\r' && *p != '\n')
        ++p;
    return p;
}

QList<QByteArray> splitLogLines(const QByteArray& text)
{
    QList<QByteArray> lines;
    forEachLogLine(text, [&](qsizetype begin, qsizetype length, qsizetype) {
        lines.append(text.sliced(begin, length));
    });
    return lines;
}

QByteArray joinLogLines(const QList<QByteArray>& lines)
{
    qsizetype size = 0;
    for (const QByteArray& line : lines)
        size += line.size() + 2;
    QByteArray text;
    text.reserve(size);
    for (const QByteArray& line : lines) {
        text.append(line);
        text.append("\r\n", 2);
    }
    return text;
}

bool IsLogDateLine(QByteArrayView line)
{
    return line.size() >= 17 && line[4] == '/' && line[7] == '/' && line[10] == ' ' &&
           line[13] == ':' && line[16] == ':';
}
