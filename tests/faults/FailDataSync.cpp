// Preloaded into a helper: every data sync of a regular file fails with EIO, as a disk that has
// lost a write reports it at the sync; folders still sync.
#include <cerrno>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isRegularFile(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

extern "C" int fdatasync(int fd)
{
    if (isRegularFile(fd)) {
        errno = EIO;
        return -1;
    }
    using Sync = int (*)(int);
    static const auto next = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fdatasync"));
    return next(fd);
}

extern "C" int fsync(int fd)
{
    if (isRegularFile(fd)) {
        errno = EIO;
        return -1;
    }
    using Sync = int (*)(int);
    static const auto next = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fsync"));
    return next(fd);
}
