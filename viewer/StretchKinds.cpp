// The reuse of a kind: which bytes must match, and the comparison.
#include "viewer/StretchKinds.h"

#include "logfile/LogLines.h"

#include <cstring>

namespace {

// Inline, eight bytes at a time: most lines are compared with one or two that came before.
bool same(const uchar* a, const uchar* b, qsizetype n)
{
    quint64 diff = 0;
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        diff |= x ^ y;
    }
    for (; i < n; ++i)
        diff |= a[i] ^ b[i];
    return diff == 0;
}

} // namespace

quint16 StretchKinds::kindOf(QByteArrayView head)
{
    if (!IsLogDateLine(head)) {
        if (head.size() == 40 && LineKind::isSeparator(head))
            return fixedId(&separator_, LineKind::SeparatorKey);
        return fixedId(&undated_, LineKind::UndatedKey);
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

std::size_t StretchKinds::setOf(QByteArrayView head)
{
    quint64 w[2] = {0, 0};
    std::memcpy(w, head.data() + Stamp, std::size_t(qMin<qsizetype>(16, head.size() - Stamp)));
    return std::size_t((w[0] * 0x9E3779B97F4A7C15ull ^ w[1] * 0xC2B2AE3D27D4EB4Full) >> 59);
}

bool StretchKinds::matches(const Seen& s, QByteArrayView head)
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
    return same(bytes, s.bytes, s.length);
}

void StretchKinds::remember(Seen* s, QByteArrayView head, const LineKind::KeySource& source,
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

quint16 StretchKinds::idOf(const char* key, qsizetype n)
{
    const std::string_view k(key, size_t(n));
    auto it = ids_.find(k);
    if (it != ids_.end())
        return it->second;
    const auto id = quint16(qMin<std::size_t>(piece_->keys.size(), 0xFFFF));
    piece_->keys.emplace_back(key, n);
    piece_->counts.push_back(0);
    const QByteArray& stored = piece_->keys.back();
    // The map's views point into the keys' own buffers, which moving a QByteArray keeps.
    ids_.emplace(std::string_view(stored.constData(), size_t(stored.size())), id);
    return id;
}
