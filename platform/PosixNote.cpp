// The merge's note as an extended attribute (Linux), the file's stamps, and the wait that makes
// every later write show in the modification time.
#include "platform/PosixNote.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/vfs.h>
#include <sys/xattr.h>
#endif

namespace {

constexpr qint64 nsPerSecond = 1000000000;

qint64 nanoseconds(const struct timespec& t)
{
    return qint64(t.tv_sec) * nsPerSecond + t.tv_nsec;
}

} // namespace

bool stampOf(int fd, LogFileAccess::Stamp& stamp)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return false;
    stamp = {quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size), nanoseconds(st.st_mtim),
             nanoseconds(st.st_ctim)};
    return true;
}

#ifdef __linux__

bool notesProvable(int fd)
{
    struct statfs fs;
    if (fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:     // ext2/3/4 (ext4's small inodes keep whole seconds: passModified sees that)
    case 0x58465342: // XFS
    case 0x9123683E: // btrfs
    case 0x01021994: // tmpfs
        return true;
    default:
        return false;
    }
}

QByteArray noteOf(int fd)
{
    QByteArray value(512, Qt::Uninitialized);
    const ssize_t size = fgetxattr(fd, mergeNoteAttribute, value.data(), size_t(value.size()));
    return size > 0 ? value.first(size) : QByteArray();
}

bool setNote(int fd, QByteArrayView note)
{
    return fsetxattr(fd, mergeNoteAttribute, note.data(), size_t(note.size()), 0) == 0;
}

void removeNote(int fd)
{
    fremovexattr(fd, mergeNoteAttribute);
}

#else

bool notesProvable(int)
{
    return false;
}

QByteArray noteOf(int)
{
    return {};
}

bool setNote(int, QByteArrayView)
{
    return false;
}

void removeNote(int) {}

#endif

// The system stamps a write with its coarse clock (or, where the time was looked at since the
// last change, a finer one that is later still): once that clock is past the file's time, no
// later write can leave the time as it is.
bool passModified(qint64 modified, qint64& now)
{
#ifdef CLOCK_REALTIME_COARSE
    // A time in whole microseconds or coarser (a file system that rounds) would hide a write in
    // the same unit.
    if (modified % 1000 == 0)
        return false;
    for (int tries = 0; tries < 8; ++tries) {
        struct timespec coarse;
        if (clock_gettime(CLOCK_REALTIME_COARSE, &coarse) != 0)
            return false;
        const qint64 left = modified - nanoseconds(coarse);
        if (left < 0) {
            struct timespec fine;
            if (clock_gettime(CLOCK_REALTIME, &fine) != 0)
                return false;
            now = nanoseconds(fine);
            return true;
        }
        if (left > 50 * 1000000) // a clock that went back, or a time from elsewhere
            return false;
        // The coarse clock moves a tick at a time: a millisecond at least between two looks.
        const struct timespec wait {
            0, long(std::max<qint64>(left + 1, 1000000))
        };
        nanosleep(&wait, nullptr);
    }
#else
    Q_UNUSED(modified);
    Q_UNUSED(now);
#endif
    return false;
}
