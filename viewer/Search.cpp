// The matcher's plain side: candidates found by memchr on the pattern's rarest byte, each checked
// character for character against its line. The expression side is in RegexScan.cpp, the runner
// in SearchRunner.cpp.
#include "viewer/Search.h"

#include "platform/Cp932.h"
#include "viewer/Cp932Table.h"

#include <QCoreApplication>

#include <climits>
#include <cstring>

namespace {

// How often a byte turns up in a router's log, roughly: digits, blanks and the punctuation of
// stamps and addresses everywhere, lower-case letters by English, upper case less often, lead
// bytes of Japanese text often, other high bytes seldom.
int commonness(uchar b)
{
    static const char byEnglish[] = "etaoinsrhldcumfpgwybvkxjqz";
    if ((b >= '0' && b <= '9') || b == ' ' || b == '.' || b == ':' || b == '/')
        return 100;
    if (b >= 'a' && b <= 'z')
        return 60 - int(std::strchr(byEnglish, b) - byEnglish);
    if (b >= 'A' && b <= 'Z')
        return std::strchr("JQXZKVWY", b) ? 8 : 25;
    if (b == 0x82 || b == 0x83 || (b >= 0x88 && b <= 0x9F))
        return 40;
    if (b >= 0x80)
        return 15;
    return 30;
}

constexpr qsizetype SampleBytes = 4096; // the start of a unit, to choose the key by

// The first character start at or after to, from the character start cursor. A byte below 0x40
// is never the second of a double-byte character, so the walk begins after the last of them:
// on a long line it then covers a few bytes, not all of them from the line's start.
qint64 walkTo(const uchar* line, const uchar* end, qint64 cursor, qint64 to)
{
    if (cursor >= to)
        return cursor;
    qint64 q = to;
    while (q > cursor && line[q - 1] >= 0x40)
        --q;
    char16_t ch;
    while (q < to)
        q += Cp932Table::unitAt(line + q, end, &ch);
    return q;
}

} // namespace

// The next candidate: a place where the key byte stands where the pattern has it. Two keys (a
// letter without case) each keep the place of their next hit, so neither is scanned twice.
struct LineMatcher::Finder {
    Finder(const LineMatcher& m, const Key& key) : size(m.pattern_.size()), key(key) {}
    const uchar* next(const uchar* from, const uchar* end);

    const qsizetype size;
    const Key& key;
    const uchar* limit = nullptr;
    const uchar* nextKey = nullptr;
    const uchar* nextOther = nullptr;
};

const uchar* LineMatcher::Finder::next(const uchar* from, const uchar* end)
{
    if (end - from < size)
        return nullptr;
    const uchar* const lo = from + key.offset;
    const uchar* const hi = end - size + key.offset + 1;
    auto first = [lo, hi](uchar b) {
        const void* p = std::memchr(lo, b, std::size_t(hi - lo));
        return p ? static_cast<const uchar*>(p) : hi;
    };
    if (!key.two) {
        const uchar* p = first(key.byte);
        return p == hi ? nullptr : p - key.offset;
    }
    if (hi != limit) {
        limit = hi;
        nextKey = nextOther = nullptr;
    }
    if (!nextKey || nextKey < lo)
        nextKey = first(key.byte);
    if (!nextOther || nextOther < lo)
        nextOther = first(key.other);
    const uchar* p = qMin(nextKey, nextOther);
    return p == hi ? nullptr : p - key.offset;
}

QByteArrayView lineContent(QByteArrayView withEnd)
{
    qsizetype n = withEnd.size();
    if (n > 0 && withEnd[n - 1] == '\n')
        --n;
    if (n > 0 && withEnd[n - 1] == '\r')
        --n;
    return withEnd.first(n);
}

std::shared_ptr<const LineMatcher> LineMatcher::make(const SearchQuery& query, QString* error,
                                                     qint64 regexLineBytes)
{
    Cp932Table::prepare();
    auto m = std::make_shared<LineMatcher>();
    m->query_ = query;
    m->regexLineBytes_ = regexLineBytes;
    if (query.text.isEmpty()) {
        *error = QCoreApplication::translate("LineMatcher", "Nothing to search for");
        return nullptr;
    }
    if (query.regex)
        return m->prepareExpression(error) ? m : nullptr;
    if (query.text.contains(QLatin1Char('\r')) || query.text.contains(QLatin1Char('\n'))) {
        *error = QCoreApplication::translate(
            "LineMatcher", "A line end cannot be searched for: every line is searched alone");
        return nullptr;
    }
    m->pattern_ = Cp932::fromUnicode(query.text);
    m->never_ = m->pattern_.isEmpty() || Cp932Table::decode(m->pattern_) != query.text;
    m->folded_ = m->pattern_;
    if (!query.caseSensitive) {
        for (char& c : m->folded_)
            c = char(Cp932::asciiUpper(uchar(c)));
    }
    m->key_ = m->keyFor(nullptr, 0);
    return m;
}

// The pattern's byte seen least often in sample, or by commonness() without one.
LineMatcher::Key LineMatcher::keyFor(const uchar* sample, qsizetype size) const
{
    int seen[256] = {};
    for (qsizetype i = 0; i < size; ++i)
        ++seen[sample[i]];
    auto cost = [&](uchar b) { return size ? seen[b] * 128 + commonness(b) : commonness(b); };
    const bool noCase = !query_.caseSensitive;
    auto letter = [noCase](uchar b) { return noCase && b >= 'A' && b <= 'Z'; };
    Key k;
    int best = INT_MAX;
    for (qsizetype i = 0; i < folded_.size(); ++i) {
        const auto b = uchar(folded_[i]);
        const int c = letter(b) ? cost(b) + cost(uchar(b - 'A' + 'a')) : cost(b);
        if (c < best) {
            best = c;
            k.offset = i;
        }
    }
    k.byte = uchar(folded_[k.offset]);
    k.two = letter(k.byte);
    k.other = k.two ? uchar(k.byte - 'A' + 'a') : k.byte;
    return k;
}

// The bytes at p (pattern_.size() of them) against the pattern, a to z folded when case does
// not count; a quick test before the character-wise one.
bool LineMatcher::bytesMatch(const uchar* p) const
{
    if (query_.caseSensitive)
        return std::memcmp(p, pattern_.constData(), std::size_t(pattern_.size())) == 0;
    const auto* f = reinterpret_cast<const uchar*>(folded_.constData());
    for (qsizetype i = 0; i < folded_.size(); ++i) {
        if (Cp932::asciiUpper(p[i]) != f[i])
            return false;
    }
    return true;
}

// The pattern at p, character for character: a double-byte character only against the same
// one, a single byte against the same byte or, without case, the same letter.
bool LineMatcher::unitsMatch(const uchar* p, const uchar* end) const
{
    const auto* q = reinterpret_cast<const uchar*>(pattern_.constData());
    const auto* const qEnd = q + pattern_.size();
    while (q < qEnd) {
        if (p >= end)
            return false;
        char16_t a, b;
        const int n = Cp932Table::unitAt(p, end, &a);
        const int m = Cp932Table::unitAt(q, qEnd, &b);
        if (n != m)
            return false;
        const bool exact = n == 2 || query_.caseSensitive;
        if (exact ? std::memcmp(p, q, size_t(n)) != 0
                  : Cp932::asciiUpper(*p) != Cp932::asciiUpper(*q))
            return false;
        p += n;
        q += m;
    }
    return true;
}

// The matches in line[0, size) that start before stopAt, offset 0 being a character start.
// With the same bytes, starting where a character starts, the pattern's characters fall as the
// line's do; only a folded comparison needs the character-wise check.
qint64 LineMatcher::plainIn(const uchar* line, qint64 size, qint64 stopAt, qint64* resume,
                            std::vector<std::pair<qsizetype, qsizetype>>* ranges,
                            const Key& key) const
{
    const uchar* const end = line + size;
    const qsizetype length = pattern_.size();
    Finder finder(*this, key);
    qint64 n = 0, cursor = 0, pos = 0;
    while (pos < stopAt) {
        const uchar* hit = finder.next(line + pos, end);
        if (!hit || hit - line >= stopAt)
            break;
        const qint64 at = hit - line;
        cursor = walkTo(line, end, cursor, at);
        if (cursor == at && bytesMatch(hit) && (query_.caseSensitive || unitsMatch(hit, end))) {
            ++n;
            if (ranges)
                ranges->emplace_back(at, at + length);
            pos = cursor = at + length;
        } else {
            pos = at + 1;
        }
    }
    if (resume)
        *resume = walkTo(line, end, cursor, stopAt);
    return n;
}

qint64 LineMatcher::scanPiece(QByteArrayView piece, qint64 stopAt, qint64* resume) const
{
    if (query_.regex || never_) {
        *resume = stopAt;
        return 0;
    }
    const auto* p = reinterpret_cast<const uchar*>(piece.data());
    return plainIn(p, piece.size(), stopAt, resume, nullptr,
                   keyFor(p, qMin<qsizetype>(piece.size(), SampleBytes)));
}

int LineMatcher::countIn(QByteArrayView line, bool* limited) const
{
    if (query_.regex)
        return countRegexIn(line, limited);
    if (never_)
        return 0;
    return int(plainIn(reinterpret_cast<const uchar*>(line.data()), line.size(), line.size(),
                       nullptr, nullptr, key_));
}

std::vector<std::pair<qsizetype, qsizetype>> LineMatcher::rangesIn(QByteArrayView line) const
{
    if (query_.regex)
        return regexRangesIn(line);
    std::vector<std::pair<qsizetype, qsizetype>> out;
    if (!never_)
        plainIn(reinterpret_cast<const uchar*>(line.data()), line.size(), line.size(), nullptr,
                &out, key_);
    return out;
}

qint64 LineMatcher::scan(const LineIndex& index, qint64 first, qint64 last, qint64 bufferStart,
                         QByteArrayView buffer, std::vector<quint32>* lines,
                         const std::atomic<bool>* stop, bool* limited) const
{
    if (query_.regex)
        return scanRegex(index, first, last, bufferStart, buffer, lines, stop, limited);
    return never_ ? 0 : scanPlain(index, bufferStart, buffer, lines);
}

// Candidates in the whole buffer; the line of each is searched alone, from its start, so that
// the character starts are known, and the search goes on after that line.
qint64 LineMatcher::scanPlain(const LineIndex& index, qint64 bufferStart, QByteArrayView buffer,
                              std::vector<quint32>* lines) const
{
    const auto* const base = reinterpret_cast<const uchar*>(buffer.data());
    const auto* const end = base + buffer.size();
    const Key key = keyFor(base, qMin<qsizetype>(buffer.size(), SampleBytes));
    Finder finder(*this, key);
    qint64 total = 0;
    for (const uchar* from = base; from < end;) {
        const uchar* hit = finder.next(from, end);
        if (!hit)
            break;
        if (!bytesMatch(hit)) { // most candidates end here, before any look at their line
            from = hit + 1;
            continue;
        }
        const qint64 line = index.lineAt(bufferStart + (hit - base));
        const qint64 begin = index.lineStart(line) - bufferStart;
        const qint64 next = index.lineNext(line) - bufferStart;
        if (const qint64 n =
                plainIn(base + begin, next - begin, next - begin, nullptr, nullptr, key)) {
            total += n;
            lines->push_back(quint32(line));
        }
        from = base + next;
    }
    return total;
}
