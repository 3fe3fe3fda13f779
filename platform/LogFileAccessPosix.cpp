// The log file on POSIX systems: flock with an open-file lock, pread, a temporary file beside it
// that keeps its owner, mode and attributes, FICLONERANGE and copy_file_range, fdatasync, rename
// (or XFS's exchange of contents for a file with several names) and the folder's fsync.
#include "platform/LogFileAccess.h"

#include "platform/PosixFolder.h"
#include "platform/PosixNote.h"
#include "platform/PosixReplacement.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>
#ifdef __linux__
#include <linux/fs.h>
#endif
#include <mutex>
#include <thread>

namespace {

constexpr int openFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

QString reasonOf(int error)
{
    return QString::fromLocal8Bit(strerror(error));
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Where a name leads through its symbolic links, even when the last target is missing: what
// the merge replaces, and where a missing file is created.
QFileInfo resolved(const QString& path)
{
    QFileInfo info(path);
    for (int depth = 0; depth < 128 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info;
}

} // namespace

struct LogFileAccess::Private : LogFileAccess::State {
    QString path;
    QByteArray name;
    int fd = -1;
    QByteArray createdAt; // the name the created file was made under: a link's target
    bool replaced = false;
    std::once_flag directChosen;
    int directFd = -1; // the file opened once more, to read past the cache; -1: reads go through it
    int tempFd = -1;
    QByteArray tempName; // empty while the temporary file has no name (O_TMPFILE)
    qint64 tempSize = 0;
    QString folder;    // where the file really lies: a link's target's folder
    QByteArray target; // the file's own name there, through any symbolic links
    QByteArray base;   // and its last part

    bool fail(int error)
    {
        reason = reasonOf(error);
        return false;
    }
    void closeFile()
    {
        if (directFd >= 0)
            close(directFd);
        if (fd >= 0)
            close(fd);
        fd = directFd = -1;
        created = false;
    }
    void chooseDirect();
    qint64 readDirect(qint64 offset, char* data, qint64 length);
    Opened openOrCreate();
    Opened lockHeld();
    enum class Made { Made, NotHere, Failed };
    Made createUnnamed();
    bool nameTemporary(const std::function<bool(const QByteArray&)>& make);
    bool createNamed();
    bool nameUnnamed();
    bool writeAt(const char* data, qint64 length);
    bool cloneAligned(qint64 offset, qint64 length, qint64& done);
    bool copyInKernel(qint64 offset, qint64 length, qint64& done);
};

LogFileAccess::LogFileAccess(const QString& path) : d(std::make_unique<Private>())
{
    d->path = path;
    d->name = QFile::encodeName(path);
}

LogFileAccess::~LogFileAccess()
{
    discardTemporary();
    if (d->fd < 0)
        return;
    struct stat held, now;
    // Still holding the lock, so nobody else has written into the placeholder.
    if (d->created && !d->replaced && fstat(d->fd, &held) == 0 && stat(d->createdAt, &now) == 0 &&
        sameFile(held, now) && now.st_size == 0)
        unlink(d->createdAt);
    d->closeFile();
}

LogFileAccess::Opened LogFileAccess::Private::openOrCreate()
{
    // Opening for writing finds out now whether the file may be changed.
    fd = ::open(name, O_RDWR | openFlags);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY)) {
        writeDenied = reasonOf(errno);
        fd = ::open(name, O_RDONLY | openFlags);
    }
    if (fd >= 0 || errno != ENOENT) {
        if (fd < 0)
            fail(errno);
        return fd >= 0 ? Opened::Locked : Opened::Unreadable;
    }
    // O_EXCL never follows a symbolic link, so a link to a missing file is created at its
    // target by name.
    createdAt = QFile::encodeName(resolved(path).filePath());
    fd = ::open(createdAt, O_RDWR | O_CREAT | O_EXCL | openFlags, 0666);
    if (fd < 0 && errno == EEXIST)
        return Opened::Replaced;
    if (fd < 0) {
        fail(errno);
        return Opened::NotCreated;
    }
    created = true;
    return Opened::Locked;
}

LogFileAccess::Opened LogFileAccess::open()
{
    d->closeFile();
    d->writeDenied.clear();
    const Opened opened = d->openOrCreate();
    if (opened != Opened::Locked)
        return opened;
    struct stat held;
    if (fstat(d->fd, &held) != 0) {
        d->fail(errno);
        return Opened::Unreadable;
    }
    if (!S_ISREG(held.st_mode)) {
        d->reason = QStringLiteral("通常のファイルではありません");
        return Opened::Unreadable;
    }
    const Opened locked = d->lockHeld();
    if (locked != Opened::Locked) {
        d->closeFile(); // whoever holds it now owns what lies at the path
        return locked;
    }
    // A run that renamed its result over the file between our open and our lock leaves us
    // holding the old inode.
    struct stat now;
    if (stat(d->name, &now) != 0 || !sameFile(held, now)) {
        d->closeFile();
        return Opened::Replaced;
    }
    // Holding the lock on the file in place, no other merge of it is under way: any temporary
    // file of ours beside it was left by one that was killed.
    const QFileInfo target = resolved(d->path);
    removeLeftovers(target.absolutePath(), QFile::encodeName(target.fileName()));
    return Opened::Locked;
}

bool LogFileAccess::setCreatedMode(QFileDevice::Permissions mode, const QString& ownerOf)
{
    if (d->fd < 0 || !d->created)
        return false;
    if (const int error = giveToOwnerOf(d->fd, ownerOf))
        return d->fail(error);
    const int bits = int(mode);
    const mode_t posix = mode_t(((bits >> 12) & 7) << 6 | ((bits >> 4) & 7) << 3 | (bits & 7));
    return fchmod(d->fd, posix) == 0 || d->fail(errno);
}

// Two kinds of lock, so that a program that locks with either is seen: flock, as other runs of
// this program and flock(1) take it, and a lock on the whole file of the fcntl kind, which
// conflicts with the record locks (lockf, F_SETLK) other programs hold.
LogFileAccess::Opened LogFileAccess::Private::lockHeld()
{
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        fail(error);
        return error == EWOULDBLOCK ? Opened::Busy : Opened::Unreadable;
    }
#ifdef F_OFD_SETLK
    struct flock whole {};
    whole.l_type = writeDenied.isEmpty() ? F_WRLCK : F_RDLCK; // a read-only open cannot write-lock
    whole.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &whole) != 0) {
        const int error = errno;
        if (error == EAGAIN || error == EACCES) {
            fail(EWOULDBLOCK); // the same words as a run that holds the flock
            return Opened::Busy;
        }
        if (error != EINVAL && error != ENOLCK && error != EOPNOTSUPP) {
            fail(error);
            return Opened::Unreadable;
        }
        // A file system without such locks still has the flock.
    }
#endif
    return Opened::Locked;
}

qint64 LogFileAccess::size()
{
    struct stat held;
    if (fstat(d->fd, &held) != 0)
        return d->fail(errno), -1;
    return qint64(held.st_size);
}

// Reads past the cache need their offset, length and memory aligned to the device's blocks.
constexpr qint64 directAlign = 4096;
constexpr qint64 directMin = qint64(64) << 10;

// How many of the file's pages are in the cache, where the system can say (cachestat, Linux
// 6.5); -1 where it cannot.
qint64 cachedPages(int fd, qint64 size)
{
#if defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__))
    struct {
        quint64 offset, length;
    } range{0, quint64(size)};
    struct {
        quint64 cache, dirty, writeback, evicted, recentlyEvicted;
    } stat{};
    constexpr long cachestatCall = 451;
    if (syscall(cachestatCall, fd, &range, &stat, 0) == 0)
        return qint64(stat.cache);
#else
    Q_UNUSED(fd);
    Q_UNUSED(size);
#endif
    return -1;
}

// A file whose blocks are shared with the one before it (every merge on XFS or btrfs leaves it
// so) has none of its pages in the cache. Read through the cache, 100 MB of pages would be made
// only to be freed again, at about the cost of the reading, when the replaced file goes; so such
// a file is read past the cache, through the same file opened once more (by /proc: the name may
// lead elsewhere by now). A file mostly in the cache (ext4, where the copy needs those pages) is
// read through it.
void LogFileAccess::Private::chooseDirect()
{
#ifdef O_DIRECT
    struct stat held;
    if (fstat(fd, &held) != 0 || held.st_size < 4 * directMin)
        return;
    const qint64 pages = cachedPages(fd, qint64(held.st_size));
    if (pages < 0 || pages * directAlign * 2 > qint64(held.st_size))
        return;
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    directFd = ::open(self.constData(), O_RDONLY | O_DIRECT | O_CLOEXEC);
#endif
}

// The whole blocks of an aligned read, past the cache; returns how much was read. The plain
// read does the rest, and reports any failure.
qint64 LogFileAccess::Private::readDirect(qint64 offset, char* data, qint64 length)
{
    std::call_once(directChosen, [this] { chooseDirect(); });
    qint64 done = 0;
    const qint64 whole = length / directAlign * directAlign;
    while (directFd >= 0 && done < whole) {
        const ssize_t got =
            pread(directFd, data + done, size_t(whole - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
        if (got % directAlign != 0)
            break; // the end of the file
    }
    return done;
}

qint64 LogFileAccess::read(qint64 offset, char* data, qint64 length)
{
    qint64 done = 0;
    if (length >= directMin && offset % directAlign == 0 && quintptr(data) % directAlign == 0)
        done = d->readDirect(offset, data, length);
    while (done < length) {
        const ssize_t got = pread(d->fd, data + done, size_t(length - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            const std::lock_guard<std::mutex> lock(d->reasonLock);
            return d->fail(error), -1;
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

// The temporary file is made unnamed where the system can (O_TMPFILE), so that a run killed
// while it writes leaves nothing behind, and it gets a name only for the rename.
bool LogFileAccess::createTemporary()
{
    if (!d->writeDenied.isEmpty()) {
        d->reason = d->writeDenied;
        return false;
    }
    discardTemporary();
    const QFileInfo target = resolved(d->path);
    d->folder = target.absolutePath();
    d->target = QFile::encodeName(target.absoluteFilePath());
    d->base = QFile::encodeName(target.fileName());
    d->tempSize = 0;
    d->notes.clear();
    struct stat old;
    if (fstat(d->fd, &old) != 0)
        return d->fail(errno);
    const Private::Made unnamed = d->createUnnamed();
    if (unnamed == Private::Made::Failed ||
        (unnamed == Private::Made::NotHere && !d->createNamed()))
        return false;
    d->notes = keepSurroundings(d->fd, old, d->tempFd);
    // Its other names would keep the old bytes after a rename: such a file changes only where
    // the file system can exchange its whole contents in one step.
    if (old.st_nlink > 1 && canExchangeContents(d->fd, d->tempFd) != 0) {
        discardTemporary();
        d->reason = severalNames();
        return false;
    }
    return true;
}

LogFileAccess::Private::Made LogFileAccess::Private::createUnnamed()
{
#ifdef O_TMPFILE
    // Naming it later goes through /proc; without /proc it is named from the start.
    if (access("/proc/self/fd", X_OK) != 0)
        return Made::NotHere;
    tempFd = ::open(QFile::encodeName(folder), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (tempFd >= 0)
        return Made::Made;
    // A refusal that a named file would meet too is the answer; anything else means the file
    // system has no unnamed files.
    if (errno == EACCES || errno == EPERM || errno == EROFS || errno == ENOSPC || errno == EDQUOT)
        return fail(errno), Made::Failed;
#endif
    return Made::NotHere;
}

// Tries fresh temporary names beside the file until make(name) succeeds or fails for a reason
// other than the name being taken; make sets errno when it fails.
bool LogFileAccess::Private::nameTemporary(const std::function<bool(const QByteArray&)>& make)
{
    for (int tries = 0; tries < 100; ++tries) {
        const QByteArray name = QFile::encodeName(folder) + '/' + temporaryName(base);
        if (make(name)) {
            tempName = name;
            return true;
        }
        if (errno != EEXIST)
            return fail(errno);
    }
    return fail(EEXIST);
}

bool LogFileAccess::Private::createNamed()
{
    return nameTemporary([this](const QByteArray& name) {
        tempFd = ::open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
        return tempFd >= 0;
    });
}

// The unnamed file gets its name beside the file just before the rename.
bool LogFileAccess::Private::nameUnnamed()
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(tempFd);
    return nameTemporary([&self](const QByteArray& name) {
        return linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) ==
               0;
    });
}

// At explicit offsets, because the kernel's copies do not move the file position.
bool LogFileAccess::Private::writeAt(const char* data, qint64 length)
{
    while (length > 0) {
        const ssize_t done = pwrite(tempFd, data, size_t(length), off_t(tempSize));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return fail(done < 0 ? errno : EIO);
        data += done;
        length -= done;
        tempSize += done;
    }
    return true;
}

bool LogFileAccess::write(QByteArrayView bytes)
{
    return d->writeAt(bytes.data(), bytes.size());
}

#ifdef __linux__
// Shares the whole blocks of the range where the file system can (XFS with reflink, btrfs):
// the unchanged part of the log then costs no copy and no disk space. Anything else is left to
// the copy; a refusal here is never a failure.
bool LogFileAccess::Private::cloneAligned(qint64 offset, qint64 length, qint64& done)
{
    struct statvfs fs;
    if (fstatvfs(fd, &fs) != 0 || fs.f_bsize == 0)
        return false;
    const qint64 block = qint64(fs.f_bsize);
    const qint64 whole = length / block * block;
    if (whole == 0 || offset % block != 0 || tempSize % block != 0)
        return false;
    file_clone_range range{};
    range.src_fd = fd;
    range.src_offset = quint64(offset);
    range.src_length = quint64(whole);
    range.dest_offset = quint64(tempSize);
    if (ioctl(tempFd, FICLONERANGE, &range) != 0)
        return false;
    done = whole;
    tempSize += whole;
    return true;
}

// copy_file_range: inside the kernel, without passing the bytes through this process. Returns
// false only when the system cannot do it at all here (nothing copied), so that reading and
// writing take over; a real failure (disk full) is set in reason and reported by done < 0.
bool LogFileAccess::Private::copyInKernel(qint64 offset, qint64 length, qint64& done)
{
    while (done < length) {
        loff_t from = loff_t(offset + done);
        loff_t to = loff_t(tempSize);
        const ssize_t copied = copy_file_range(fd, &from, tempFd, &to, size_t(length - done), 0);
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                           errno == EOPNOTSUPP || errno == EBADF))
            return false;
        if (copied <= 0) {
            fail(copied < 0 ? errno : EIO);
            done = -1;
            return true;
        }
        done += copied;
        tempSize += copied;
    }
    return true;
}

#else

// Neither call exists here: reading and writing do it all.
bool LogFileAccess::Private::cloneAligned(qint64, qint64, qint64&)
{
    return false;
}

bool LogFileAccess::Private::copyInKernel(qint64, qint64, qint64&)
{
    return false;
}

#endif

bool LogFileAccess::copyRange(qint64 offset, qint64 length)
{
    qint64 done = 0;
    d->cloneAligned(offset, length, done);
    if (d->copyInKernel(offset, length, done))
        return done >= 0;
    return copyByReading(offset + done, length - done);
}

bool LogFileAccess::flush()
{
    // The old content has been read and copied; its cached pages would only be freed when the
    // replaced file goes (10-17 ms for 100 MB). Freeing them now, beside the wait for the disk,
    // takes that off the merge's time.
    std::thread drop([fd = d->fd] { posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED); });
    const bool synced = fdatasync(d->tempFd) == 0;
    const int error = errno;
    drop.join();
    return synced || d->fail(error);
}

QByteArray LogFileAccess::note(Stamp& stamp)
{
    if (!stampOf(d->fd, stamp) || !notesProvable(d->fd))
        return {};
    return noteOf(d->fd);
}

bool LogFileAccess::noteStamp(Stamp& stamp, qint64& now)
{
    return d->tempFd >= 0 && notesProvable(d->tempFd) && stampOf(d->tempFd, stamp) &&
           passModified(stamp.modified, now);
}

qint64 LogFileAccess::readTemporary(qint64 offset, char* data, qint64 length)
{
    qint64 done = 0;
    while (done < length) {
        const ssize_t got =
            pread(d->tempFd, data + done, size_t(length - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

bool LogFileAccess::keepNote(QByteArrayView note)
{
    return d->tempFd >= 0 && setNote(d->tempFd, note);
}

bool LogFileAccess::replace()
{
    struct stat held;
    if (fstat(d->fd, &held) != 0)
        return d->fail(errno);
    // A name added since the temporary file was made counts as much as one there before.
    if (held.st_nlink > 1) {
        // The exchange moves the bytes, not the attributes: the file's note would describe
        // what it held before.
        removeNote(d->fd);
        if (exchangeContents(d->fd, d->tempFd) != 0) {
            d->reason = severalNames();
            return false;
        }
        d->replaced = true;
        discardTemporary(); // it holds the old bytes now
        return true;
    }
    if (d->tempName.isEmpty() && !d->nameUnnamed())
        return false;
    if (::rename(d->tempName.constData(), d->target.constData()) != 0)
        return d->fail(errno);
    d->tempName.clear();
    d->replaced = true;
    discardTemporary();
    return true;
}

bool LogFileAccess::syncFolder()
{
    const int error = ::syncFolder(d->folder);
    return error == 0 || d->fail(error);
}

void LogFileAccess::discardTemporary()
{
    if (d->tempFd >= 0)
        close(d->tempFd);
    d->tempFd = -1;
    if (!d->tempName.isEmpty())
        unlink(d->tempName.constData());
    d->tempName.clear();
}

const LogFileAccess::State& LogFileAccess::state() const
{
    return *d;
}

bool LogFileAccess::failShortRead()
{
    return d->fail(EIO);
}
