// The kind rules: where a message's fixed words end and its addresses and numbers begin.
#include "viewer/LineKind.h"

#include "logfile/LogLines.h"

#include <array>
#include <cstring>

namespace {

bool isDigit(uchar c)
{
    return c >= '0' && c <= '9';
}

// What a byte is to the kind rule, as bits: one lookup per byte of every message. Letters, the
// hex digits, brackets and colons are copied in one run, since a class change costs a branch
// the processor cannot guess; only whether a word was all hex and how many colons it had are
// gathered on the way.
enum ByteBits : uchar {
    Copied = 1,  // goes to the key as it is
    NotHex = 2,  // a word with it is no address
    IsColon = 4, // counted: two make an address of a word that is all hex
    Blank = 8,
    Digit = 16,
    Lead = 32 | NotHex, // the first byte of a double-byte character
};

constexpr std::array<uchar, 256> makeByteBits()
{
    std::array<uchar, 256> t{};
    for (int c = 0; c < 256; ++c) {
        if (c == ' ')
            t[c] = Blank;
        else if (c >= '0' && c <= '9')
            t[c] = Digit;
        else if (c == ':')
            t[c] = Copied | IsColon;
        else if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '[' || c == ']')
            t[c] = Copied;
        else if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC))
            t[c] = Lead;
        else
            t[c] = Copied | NotHex; // any other byte: part of a word that is no address
    }
    return t;
}
constexpr std::array<uchar, 256> byteBits = makeByteBits();

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar (H. Hinnant's method).
qint64 daysFromCivil(int y, int m, int d)
{
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return qint64(era) * 146097 + doe - 719468;
}

// Two digits at at, or -1000 (which no range check lets through) when either is no digit.
int twoDigits(const uchar* u, int at)
{
    const unsigned hi = unsigned(u[at]) - '0', lo = unsigned(u[at + 1]) - '0';
    return hi > 9 || lo > 9 ? -1000 : int(hi * 10 + lo);
}

template <std::size_t N> qsizetype fixedKey(const char (&text)[N], char* key)
{
    std::memcpy(key, text, N - 1);
    return qsizetype(N - 1);
}

} // namespace

bool LineKind::isSeparator(QByteArrayView line)
{
    if (line.size() != 40)
        return false;
    for (char c : line) {
        if (c != '=')
            return false;
    }
    return true;
}

quint32 LineKind::stampTime(QByteArrayView line)
{
    if (line.size() < 19 || !IsLogDateLine(line))
        return 0;
    const auto* const u = reinterpret_cast<const uchar*>(line.data());
    const int y = twoDigits(u, 0) * 100 + twoDigits(u, 2), mo = twoDigits(u, 5),
              d = twoDigits(u, 8);
    const int h = twoDigits(u, 11), mi = twoDigits(u, 14), s = twoDigits(u, 17);
    if (y < 1970 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 ||
        s < 0 || s > 60)
        return 0;
    const qint64 t = daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
    return (t <= 0 || t > 0xFFFFFFFFLL) ? 0 : quint32(t);
}

// One word of the message, from p to a blank or the end of the room, appended to key at at. Every
// line of the file comes through here, so each class of byte has its own tight loop: a run of
// letters and the like, a run of digits (three or more become "…", CP932 81 63), a double-byte
// character whole, so that a cut never splits one. Returns false for a word that is an address
// (hex digits with two colons or more: fe80::1, a0:de:01:02:03:04), which is left out.
template <bool Record>
static inline bool appendWord(const uchar* u, qsizetype n, qsizetype& p, char* key, qsizetype& at,
                              LineKind::KeySource* source)
{
    constexpr qsizetype Full = LineKind::KeyBytes + 8; // a word is cut here
    uint seen = 0;                                     // the bits of every byte of the word
    int colons = 0;
    while (p < n && at < Full) {
        uchar bits = byteBits[u[p]];
        if (bits & Copied) {
            do {
                seen |= bits;
                colons += (bits & IsColon) != 0;
                key[at++] = char(u[p++]);
            } while (p < n && at < Full && ((bits = byteBits[u[p]]) & Copied));
        } else if (bits & Digit) {
            const qsizetype run = at;
            do
                key[at++] = char(u[p++]);
            while (p < n && at < Full && isDigit(u[p]));
            const bool full = at >= Full;
            if (at - run >= 3) {
                if constexpr (Record) {
                    if (source->runs < LineKind::KeySource::MaxRuns)
                        source->run[source->runs] = {p - (at - run), p};
                    ++source->runs;
                }
                at = run;
                key[at++] = char(0x81);
                key[at++] = char(0x63);
            }
            if (full)
                break;
        } else if (bits & Blank) {
            break;
        } else {
            seen |= bits;
            key[at++] = char(u[p++]);
            if (p < n)
                key[at++] = char(u[p++]);
        }
    }
    return (seen & NotHex) || colons < 2;
}

template <bool Record>
static qsizetype messageKey(QByteArrayView line, char (&key)[LineKind::KeyBytes + 16],
                            LineKind::KeySource* source)
{
    using LineKind::KeyBytes;
    // The message: after the stamp (or what there is of it), a colon and blanks.
    const auto* const u = reinterpret_cast<const uchar*>(line.data());
    const qsizetype n = line.size();
    qsizetype p = qMin<qsizetype>(19, n);
    if (p < n && u[p] == ':')
        ++p;
    qsizetype at = 0;
    while (p < n && at < KeyBytes) {
        while (p < n && u[p] == ' ')
            ++p;
        if (p >= n || isDigit(u[p]))
            break; // a number, or an address such as 192.0.2.1 or 00:a0:de:...
        const qsizetype wordStart = at;
        if (at > 0)
            key[at++] = ' ';
        if (!appendWord<Record>(u, n, p, key, at, source)) {
            at = wordStart;
            break;
        }
        while (p < n && u[p] != ' ')
            ++p;
    }
    if constexpr (Record) {
        source->atLineEnd = p >= n;
        source->end = p < n ? p + 1 : n;
    }
    if (at == 0) // a message that starts with a number
        return fixedKey("\x81\x63", key);
    return at;
}

qsizetype LineKind::kindKey(QByteArrayView line, char (&key)[KeyBytes + 16])
{
    if (line.size() == 40 && isSeparator(line))
        return fixedKey(SeparatorKey, key);
    if (!IsLogDateLine(line))
        return fixedKey(UndatedKey, key);
    return messageKey<false>(line, key, nullptr);
}

qsizetype LineKind::datedKindKey(QByteArrayView line, char (&key)[KeyBytes + 16], KeySource* source)
{
    source->runs = 0;
    return messageKey<true>(line, key, source);
}

QByteArray LineKind::kindKeyOf(QByteArrayView line)
{
    char key[KeyBytes + 16];
    const qsizetype n = kindKey(line.first(qMin(line.size(), HeadBytes)), key);
    return QByteArray(key, n);
}
