// What this process holds, read from /proc/self: memory, open descriptors.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>

namespace ProcStatus {

// Under AddressSanitizer freed memory waits in a quarantine and every allocation carries shadow
// and red zones: resident sizes then say nothing about the program's own.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool memoryMeasurable = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool memoryMeasurable = false;
#else
constexpr bool memoryMeasurable = true;
#endif
#else
constexpr bool memoryMeasurable = true;
#endif

// A "Vm…:" line of /proc/self/status, in KiB; -1 when it is missing.
inline qint64 kib(const QByteArray& key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

inline qint64 rssKib()
{
    return kib("VmRSS");
}
inline qint64 peakKib()
{
    return kib("VmHWM");
}

// Starts VmHWM over from the present VmRSS, so that the next peak is that of what follows.
inline bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

inline int openFds()
{
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)
                   .size());
}

} // namespace ProcStatus
