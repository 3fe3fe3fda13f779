// The decoding table: every single byte and every lead/trail pair, asked of Cp932::toUnicode once.
#include "viewer/Cp932Table.h"

#include "platform/Cp932.h"

#include <QStringList>
#include <QtAlgorithms>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

struct Table {
    char16_t single[256] = {};
    // Pairs by lead byte index (0x81..0xFC) and trail byte; 0 marks an invalid pair.
    std::vector<char16_t> pairs;
};

Table& table()
{
    static Table t;
    return t;
}

constexpr bool isTrailByte(uchar b)
{
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

char16_t oneUnit(const QByteArray& bytes)
{
    const QString s = Cp932::toUnicode(bytes);
    return (s.size() == 1 && s[0] != QChar::ReplacementCharacter) ? s[0].unicode() : 0;
}

void fill()
{
    Table& t = table();
    for (int b = 0; b < 256; ++b)
        t.single[b] = Cp932::isLeadByte(uchar(b)) ? 0 : oneUnit(QByteArray(1, char(b)));
    t.single[0] = 0; // a NUL is shown as its byte: it never belongs in the log
    t.pairs.assign(std::size_t(0xFC - 0x81 + 1) * 256, 0);
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!Cp932::isLeadByte(uchar(lead)))
            continue;
        for (int trail = 0; trail < 256; ++trail) {
            if (!isTrailByte(uchar(trail)))
                continue;
            const char pair[2] = {char(lead), char(trail)};
            t.pairs[std::size_t(lead - 0x81) * 256 + trail] = oneUnit(QByteArray(pair, 2));
        }
    }
}

} // namespace

void Cp932Table::prepare()
{
    // Called for every stretch decoded: the flag spares call_once's cost after the first time.
    static std::atomic<bool> ready{false};
    if (ready.load(std::memory_order_acquire))
        return;
    static std::once_flag once;
    std::call_once(once, fill);
    ready.store(true, std::memory_order_release);
}

int Cp932Table::unitAt(const uchar* p, const uchar* end, char16_t* ch)
{
    const Table& t = table();
    const uchar b = *p;
    if (Cp932::isLeadByte(b)) {
        if (p + 1 < end && isTrailByte(p[1])) {
            const char16_t u = t.pairs[std::size_t(b - 0x81) * 256 + p[1]];
            if (u != 0) {
                *ch = u;
                return 2;
            }
        }
        *ch = 0;
        return 1;
    }
    *ch = t.single[b];
    return 1;
}

QString Cp932Table::decode(QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    out.truncate(decodeTo(bytes, reinterpret_cast<char16_t*>(out.data())));
    return out;
}

// Written straight into the caller's units: appending one character at a time to a QString
// costs more than the whole table look-up.
qsizetype Cp932Table::decodeTo(QByteArrayView bytes, char16_t* out)
{
    prepare();
    const Table& t = table();
    const auto* p = reinterpret_cast<const uchar*>(bytes.data());
    const auto* const end = p + bytes.size();
    char16_t* o = out;
    while (p < end) {
#ifdef __SSE2__
        // The common case, ASCII without a NUL: sixteen bytes widened at once, of which those
        // before the first other byte are kept. There is room for all sixteen units, since
        // out has as many as there are bytes and o never runs ahead of p.
        if (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i zero = _mm_setzero_si128();
            const unsigned other =
                unsigned(_mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, zero))));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(v, zero));
            const int n = other ? qCountTrailingZeroBits(other) : 16;
            p += n;
            o += n;
            if (n)
                continue;
        }
#endif
        // Eight bytes of ASCII without a NUL, widened at once.
        if (end - p >= 8) {
            quint64 w;
            std::memcpy(&w, p, 8);
            if (((w | ((w - 0x0101010101010101ull) & ~w)) & 0x8080808080808080ull) == 0) {
                for (int i = 0; i < 8; ++i)
                    o[i] = p[i];
                p += 8;
                o += 8;
                continue;
            }
        }
        const uchar b = *p;
        if (b < 0x80 && b != 0) {
            *o++ = b;
            ++p;
            continue;
        }
        if (Cp932::isLeadByte(b) && p + 1 < end) {
            const char16_t u = t.pairs[std::size_t(b - 0x81) * 256 + p[1]];
            if (u != 0) {
                *o++ = u;
                p += 2;
                continue;
            }
        }
        const char16_t u = Cp932::isLeadByte(b) ? 0 : t.single[b];
        *o++ = u != 0 ? u : char16_t(QChar::ReplacementCharacter);
        ++p;
    }
    return o - out;
}

QString Cp932Table::decodeEscaped(QByteArrayView bytes)
{
    prepare();
    QString out;
    decodeParts(bytes, [&out](const QString& text, bool invalid) {
        if (!invalid) {
            out += text;
            return;
        }
        for (const QString& pair : text.split(QLatin1Char(' ')))
            out += QStringLiteral("\\x") + pair;
    });
    return out;
}
