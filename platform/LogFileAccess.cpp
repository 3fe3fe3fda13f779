// What the log file's hold does alike on every system: its getters, the copy by reading, and
// the whole-file replacement the other files the program writes share with the log.
#include "platform/LogFileAccess.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <limits>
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

QString notRegularFile(bool folder)
{
    if (folder)
        return QStringLiteral("ファイルではなくフォルダです");
    return QStringLiteral("通常のファイルではありません (デバイス、FIFOまたはソケットです)");
}

namespace {

// Opens and locks, trying a held file again as often as asked; the reason when it fails.
std::optional<QString> hold(LogFileAccess& file, int busyRetries)
{
    for (int tries = 0;; ++tries) {
        LogFileAccess::Opened opened = file.open();
        if (opened == LogFileAccess::Opened::Replaced)
            opened = file.open();
        if (opened == LogFileAccess::Opened::Locked)
            return std::nullopt;
        if (opened != LogFileAccess::Opened::Busy || tries >= busyRetries)
            return file.reason();
        QThread::msleep(20);
    }
}

std::optional<QByteArray> readHeld(LogFileAccess& file)
{
    const qint64 size = file.size();
    if (size < 0 || size > qint64(std::numeric_limits<int>::max()))
        return std::nullopt;
    QByteArray old(qsizetype(size), Qt::Uninitialized);
    const qint64 got = file.read(0, old.data(), size);
    if (got < 0)
        return std::nullopt;
    old.truncate(qsizetype(got));
    return old;
}

} // namespace

std::optional<QString> replaceWholeFile(const QString& path, const WholeFileReplacement& how,
                                        QStringList* notes)
{
    // A device or a FIFO is never opened for writing: opening one may do something by itself.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return notRegularFile(info.isDir());
    LogFileAccess file(path);
    if (const std::optional<QString> why = hold(file, how.busyRetries))
        return why;
    if (!file.writeDenied().isEmpty())
        return file.writeDenied();
    // Still empty and held: the mode is set before any byte can be read through it.
    if (file.created() && how.newFileMode &&
        !file.setCreatedMode(*how.newFileMode, how.newFileOwnerOf))
        return file.reason();
    std::optional<QByteArray> bytes;
    if (!how.write) {
        const std::optional<QByteArray> old = readHeld(file);
        if (!old)
            return file.reason();
        QString reason;
        bytes = how.edit(*old, reason);
        if (!bytes)
            return reason;
    }
    const bool created = file.createTemporary();
    if (notes)
        *notes = file.notes();
    const bool written = created && (bytes ? file.write(*bytes) : how.write(file));
    if (!written || !file.flush() || !file.replace() || !file.syncFolder())
        return file.reason();
    return std::nullopt;
}
