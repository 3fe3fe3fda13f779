// A stretch's kinds as its scan finds them, each worked out once for every kind of line.
#pragma once

#include "viewer/LineIndex.h"
#include "viewer/LineKind.h"

#include <QByteArrayView>

#include <string_view>
#include <unordered_map>
#include <vector>

// A stretch's kinds: local ids by key (a stretch has a few dozen), and the lines already seen by
// the bytes that decided their key, so that a line like one before it costs a comparison of a
// few dozen bytes instead of the kind rule and a lookup: the rule is most of a scan's time.
class StretchKinds {
public:
    explicit StretchKinds(IndexPiece* piece) : piece_(piece), seen_(Sets * Ways) {}

    // The kind of a line's head (the line cut at HeadBytes).
    quint16 kindOf(QByteArrayView head);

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

    static std::size_t setOf(QByteArrayView head);
    static bool matches(const Seen& s, QByteArrayView head);
    static void remember(Seen* s, QByteArrayView head, const LineKind::KeySource& source,
                         quint16 id);
    template <std::size_t N> quint16 fixedId(int* id, const char (&key)[N])
    {
        if (*id < 0)
            *id = idOf(key, N - 1);
        return quint16(*id);
    }
    quint16 idOf(const char* key, qsizetype n);

    IndexPiece* piece_;
    std::unordered_map<std::string_view, quint16> ids_;
    std::vector<Seen> seen_;
    int used_[Sets] = {};
    int next_[Sets] = {};
    int undated_ = -1;
    int separator_ = -1;
};
