// A file written and dropped from the page cache, on POSIX.
#include "LogFileTesting.h"

#include <fcntl.h>
#include <unistd.h>

void writeUncached(const QString& path, const QByteArray& bytes)
{
    writeBytes(path, bytes);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
}
