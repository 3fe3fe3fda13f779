// Locked reading and atomic replacement of the log file, with the system's reasons in Japanese
// messages.
#include "logfile/LogFile.h"

#include "platform/Failure.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr qsizetype writeBuffer = 1 << 16;

QString reasonOf(int error)
{
    return QString::fromLocal8Bit(strerror(error));
}

[[noreturn]] void failRead(const QString& path, const QString& reason)
{
    throw Failure(QStringLiteral("ログファイル「%1」を読み込めません: %2").arg(path, reason));
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The file QSaveFile will replace: the target of a symlink, not the link.
QString resolvedFolder(const QString& path)
{
    QFileInfo info(path);
    for (int depth = 0; depth < 128 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.absolutePath();
}

constexpr int openFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

} // namespace

LogFile::LogFile(QString path) : path_(std::move(path)) {}

LogFile::~LogFile()
{
    save_.reset();
    if (data_)
        munmap(data_, size_t(capacity_));
    if (fd_ < 0)
        return;
    struct stat held, now;
    const QByteArray name = QFile::encodeName(path_);
    // Still holding the lock, so nobody else has written into the placeholder.
    if (created_ && !committed_ && fstat(fd_, &held) == 0 && stat(name, &now) == 0 &&
        sameFile(held, now) && now.st_size == 0)
        unlink(name);
    close(fd_);
}

QByteArrayView LogFile::read()
{
    // A run that renamed its result over the file between our open and our lock leaves us
    // holding the old inode; one more try reads what that run wrote.
    if (openLocked() == Opened::Replaced && openLocked() == Opened::Replaced)
        throw Failure(QStringLiteral("ログファイル「%1」は読み込み中に他の実行に置き換えられました")
                          .arg(path_));
    readAll();
    return QByteArrayView(static_cast<const char*>(data_), size_);
}

LogFile::Opened LogFile::openLocked()
{
    if (fd_ >= 0)
        close(fd_);
    created_ = false;
    writeDenied_ = 0;
    const QByteArray name = QFile::encodeName(path_);
    // Opening for writing finds out now whether the file may be changed: renaming over a
    // read-only file would succeed and must not.
    fd_ = open(name, O_RDWR | openFlags);
    if (fd_ < 0 && (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY)) {
        writeDenied_ = errno;
        fd_ = open(name, O_RDONLY | openFlags);
    }
    if (fd_ < 0 && errno == ENOENT) {
        fd_ = open(name, O_RDWR | O_CREAT | O_EXCL | openFlags, 0666);
        if (fd_ < 0 && errno == EEXIST)
            return Opened::Replaced;
        if (fd_ < 0)
            failWrite(reasonOf(errno));
        created_ = true;
    }
    if (fd_ < 0)
        failRead(path_, reasonOf(errno));
    struct stat held;
    if (fstat(fd_, &held) != 0)
        failRead(path_, reasonOf(errno));
    if (!S_ISREG(held.st_mode))
        failRead(path_, QStringLiteral("通常のファイルではありません"));
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        created_ = false; // whoever holds it now owns what lies at the path
        if (error == EWOULDBLOCK)
            throw Failure(QStringLiteral("ログファイル「%1」は他の実行が使用中です: %2")
                              .arg(path_, reasonOf(error)));
        failRead(path_, reasonOf(error));
    }
    struct stat now;
    if (stat(name, &now) != 0 || !sameFile(held, now)) {
        created_ = false;
        return Opened::Replaced;
    }
    return Opened::Locked;
}

void LogFile::readAll()
{
    struct stat held;
    if (fstat(fd_, &held) != 0)
        failRead(path_, reasonOf(errno));
    // One spare byte: reading up to it proves the end was reached.
    reserve(qsizetype(held.st_size) + 1);
    for (;;) {
        if (size_ == capacity_)
            reserve(capacity_ * 2);
        const ssize_t got =
            ::read(fd_, static_cast<char*>(data_) + size_, size_t(capacity_ - size_));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            failRead(path_, reasonOf(errno));
        if (got == 0)
            break;
        size_ += got;
    }
}

// The old content lives in its own mapping with huge pages: a 100 MB log then costs fifty page
// faults instead of twenty-five thousand, which would otherwise take as long as the read itself.
void LogFile::reserve(qsizetype capacity)
{
    constexpr qsizetype hugePage = qsizetype(2) << 20;
    const qsizetype unit = capacity >= hugePage ? hugePage : 4096;
    capacity = (capacity + unit - 1) / unit * unit;
    void* data =
        mmap(nullptr, size_t(capacity), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED)
        failRead(path_, reasonOf(errno));
    if (unit == hugePage)
        madvise(data, size_t(capacity), MADV_HUGEPAGE);
    if (data_) {
        std::memcpy(data, data_, size_t(size_));
        munmap(data_, size_t(capacity_));
    }
    data_ = data;
    capacity_ = capacity;
}

void LogFile::failWrite(const QString& reason)
{
    if (save_)
        save_->cancelWriting();
    save_.reset();
    throw Failure(QStringLiteral("ログファイル「%1」に書き込めません: %2").arg(path_, reason));
}

void LogFile::beginWrite()
{
    if (writeDenied_ != 0)
        failWrite(reasonOf(writeDenied_));
    folder_ = resolvedFolder(path_);
    save_ = std::make_unique<QSaveFile>(path_);
    if (!save_->open(QIODevice::WriteOnly))
        failWrite(save_->errorString());
}

void LogFile::write(QByteArrayView slice)
{
    if (buffer_.size() + slice.size() > writeBuffer)
        flushBuffer();
    if (slice.size() >= writeBuffer)
        writeFully(slice);
    else
        buffer_.append(slice);
}

void LogFile::flushBuffer()
{
    writeFully(buffer_);
    buffer_.clear();
}

// Written past Qt's buffer so that a failure keeps the system's reason (QSaveFile reports
// "Unknown error" for a full disk).
void LogFile::writeFully(QByteArrayView bytes)
{
    const char* p = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t done = ::write(save_->handle(), p, size_t(left));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            failWrite(reasonOf(done < 0 ? errno : EIO));
        p += done;
        left -= done;
    }
}

void LogFile::copyOld(QByteArrayView prefix)
{
    flushBuffer();
    loff_t from = 0;
    const loff_t length = prefix.size();
    while (from < length) {
        const ssize_t copied =
            copy_file_range(fd_, &from, save_->handle(), nullptr, size_t(length - from), 0);
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied < 0 && from == 0 &&
            (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
            writeFully(prefix); // a file system without it: the plain way
            return;
        }
        if (copied <= 0)
            failWrite(reasonOf(copied < 0 ? errno : EIO));
    }
}

void LogFile::commit()
{
    commitFile();
    syncFolder();
}

void LogFile::commitFile()
{
    flushBuffer();
    // QSaveFile renames even when its own sync fails; bytes that may not be on the disk must not
    // take the place of the old content.
    if (fdatasync(save_->handle()) != 0)
        failWrite(reasonOf(errno));
    if (!save_->commit())
        failWrite(save_->errorString());
    committed_ = true;
    save_.reset();
}

void LogFile::syncFolder()
{
    // Without this the rename itself may not survive a crash.
    const int dir = open(QFile::encodeName(folder_), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int error = dir < 0 || fsync(dir) != 0 ? errno : 0;
    if (dir >= 0)
        close(dir);
    if (error != 0)
        throw Failure(QStringLiteral("ログファイル「%1」の書き込みを確定できません: %2")
                          .arg(path_, reasonOf(error)));
}
