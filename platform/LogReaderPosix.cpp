// The log file on POSIX: open(O_RDONLY) kept for the reader's life, pread from any thread.
#include "platform/LogReader.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

FileIdentity identityOf(const struct stat& st)
{
    FileIdentity id;
    id.device = quint64(st.st_dev);
    id.file = quint64(st.st_ino);
    id.size = qint64(st.st_size);
    id.modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.exists = true;
    return id;
}

QString reason(const QString& path, int err)
{
    if (err == ENOENT)
        return QCoreApplication::translate("LogReader", "%1: no such file").arg(path);
    if (err == EISDIR)
        return QCoreApplication::translate("LogReader", "%1 is a folder, not a log file").arg(path);
    return QCoreApplication::translate("LogReader", "%1 cannot be read: %2")
        .arg(path, QString::fromLocal8Bit(strerror(err)));
}

} // namespace

FileIdentity fileIdentity(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return identityOf(st);
}

std::shared_ptr<LogReader> LogReader::open(const QString& path, QString* error)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        *error = reason(path, errno);
        return nullptr;
    }
    struct stat st;
    QString refused;
    if (::fstat(fd, &st) != 0)
        refused = reason(path, errno);
    else if (S_ISDIR(st.st_mode))
        refused = reason(path, EISDIR);
    else if (!S_ISREG(st.st_mode))
        refused = QCoreApplication::translate("LogReader", "%1 is not a regular file").arg(path);
    if (!refused.isEmpty()) {
        ::close(fd);
        *error = refused;
        return nullptr;
    }
    std::shared_ptr<LogReader> r(new LogReader);
    r->path_ = path;
    r->handle_ = fd;
    r->identity_ = identityOf(st);
    r->size_ = qint64(st.st_size);
    return r;
}

LogReader::~LogReader()
{
    if (handle_ < 0)
        return;
    // The last close of a file that a merge renamed a new one over frees the whole old file, and
    // the system does that inside close(): a tenth of a second for a 1 GB log. Not on the
    // window's thread.
    const int fd = int(handle_);
    std::thread([fd] { ::close(fd); }).detach();
}

bool LogReader::read(qint64 offset, char* dst, qint64 len) const
{
    len = qMin(len, size_ - offset);
    while (len > 0) {
        const ssize_t n = ::pread(int(handle_), dst, size_t(len), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false; // a failure, or a file cut shorter since it was opened
        dst += n;
        offset += n;
        len -= n;
    }
    return true;
}

QByteArray LogReader::bytes(qint64 offset, qint64 len) const
{
    len = qMax<qint64>(0, qMin(len, size_ - offset));
    QByteArray out(len, Qt::Uninitialized);
    if (!read(offset, out.data(), len))
        out.clear();
    return out;
}

std::vector<QByteArray>
LogReader::bytes(const std::vector<std::pair<qint64, qint64>>& stretches) const
{
    std::vector<QByteArray> out;
    out.reserve(stretches.size());
    for (const auto& [offset, len] : stretches)
        out.push_back(bytes(offset, len));
    return out;
}
