// What the log file's hold does alike on every system: its getters and the copy by reading.
#include "platform/LogFileAccess.h"

#include <algorithm>
#include <vector>

namespace {

constexpr qint64 copyChunk = qint64(1) << 20;

} // namespace

bool LogFileAccess::created() const
{
    return state().created;
}

QString LogFileAccess::writeDenied() const
{
    return state().writeDenied;
}

QString LogFileAccess::reason() const
{
    const std::lock_guard<std::mutex> lock(state().reasonLock);
    return state().reason;
}

QStringList LogFileAccess::notes() const
{
    return state().notes;
}

bool LogFileAccess::copyByReading(qint64 offset, qint64 length)
{
    std::vector<char> buffer(size_t(std::clamp<qint64>(length, 0, copyChunk)));
    for (qint64 done = 0; done < length;) {
        const qint64 want = std::min<qint64>(qint64(buffer.size()), length - done);
        const qint64 got = read(offset + done, buffer.data(), want);
        if (got < 0)
            return false;
        if (got < want)
            return failShortRead();
        if (!write(QByteArrayView(buffer.data(), got)))
            return false;
        done += got;
    }
    return true;
}
