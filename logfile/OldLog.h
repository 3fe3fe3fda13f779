// The old log as the merge sees it: bytes read in fixed-size chunks, never held whole.
#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <array>
#include <functional>

// Reads up to length bytes at offset into data; fewer only at the end. Failures are raised.
using ReadAt = std::function<qint64(qint64 offset, char* data, qint64 length)>;

struct OldLogSource {
    qint64 size = 0;
    ReadAt read;
    qint64 chunk = qint64(256) << 10; // bytes per read; rounded up to a multiple of 64
};

// An old log held in memory, as a source.
OldLogSource memorySource(const QByteArray& bytes, qint64 chunk = qint64(256) << 10);

// One pass over the whole old log: how many lines it has and how far it is in joined form
// (every line up to there ends in CR LF).
struct OldLogCount {
    qint64 lines = 0;
    qint64 joinedEnd = 0;
};
OldLogCount countOldLog(const OldLogSource& source);

constexpr int searchWindow = 10;

// A line of the old log by its place: text at [begin, begin + length).
struct LineSpan {
    qint64 begin = 0;
    qint64 length = 0;
};

// The last lines of the old log, found from its end, the last one first.
struct OldLogTail {
    int count = 0;
    std::array<LineSpan, searchWindow> lines{};
};
OldLogTail tailOfOldLog(const OldLogSource& source);

// The bytes [begin, begin + length) of the source.
QByteArray readSpan(const OldLogSource& source, LineSpan span);
