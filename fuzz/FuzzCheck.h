// What every fuzz target shares: a broken invariant aborts, and an input cut into fields.
#pragma once

#include <QByteArray>
#include <QList>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// An abort, not an exception: libFuzzer and the replayer both take it as a crash with this line.
#define FUZZ_CHECK(condition)                                                                      \
    ((condition) ? void(0) : fuzzCheckFailed(#condition, __FILE__, __LINE__))

[[noreturn]] inline void fuzzCheckFailed(const char* what, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    std::abort();
}

inline QByteArray fuzzBytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// The input cut at its first count - 1 NUL bytes; the last field keeps the rest, NULs included.
// Missing fields are absent from the list, so a target can tell them from empty ones.
inline QList<QByteArray> fuzzFields(const QByteArray& input, int count)
{
    QList<QByteArray> fields;
    qsizetype from = 0;
    while (fields.size() < count - 1) {
        const qsizetype nul = input.indexOf('\0', from);
        if (nul < 0)
            break;
        fields.append(input.sliced(from, nul - from));
        from = nul + 1;
    }
    fields.append(input.sliced(from));
    return fields;
}
