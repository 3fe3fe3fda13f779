// The profile file on POSIX: read whole without waiting, rewritten whole as the log is replaced.
#include "platform/ProfileFile.h"

#include "platform/LogFileAccess.h"
#include "platform/PosixFolder.h"
#include "platform/PosixReplacement.h"

#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class ReadResult { Read, Missing, Failed };

// Why something at the path is no settings file, or empty: only a regular file is one. A FIFO
// would block the open and the read until someone writes to it, and a device would be replaced
// by a file of our own at the first write.
QString notAFile(const struct stat& st)
{
    if (S_ISREG(st.st_mode))
        return {};
    return notRegularFile(S_ISDIR(st.st_mode));
}

ReadResult readWhole(const QString& path, QByteArray& text, QString* reason = nullptr)
{
    QFile file(path);
    if (path.isEmpty() || !file.exists())
        return ReadResult::Missing;
    QString why;
    // Opened without waiting, and looked at before a byte is read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0)
        why = qt_error_string(errno);
    else if (::fstat(fd, &st) != 0)
        why = qt_error_string(errno);
    else
        why = notAFile(st);
    if (why.isEmpty() && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        text = file.readAll();
        if (file.error() == QFileDevice::NoError)
            return ReadResult::Read;
        why = file.errorString();
    } else if (fd >= 0 && !file.isOpen()) {
        ::close(fd);
    }
    if (reason)
        *reason = why.isEmpty() ? file.errorString() : why;
    return ReadResult::Failed;
}

enum class Made { Made, NotThisWay, Failed };

// A file that is not there yet is written whole as an unnamed file and linked into place, which
// fails when another run made it meanwhile. A run killed on the way leaves nothing at all, where
// the replacement's empty placeholder would stay behind as an empty settings file (and hide a
// seed file). Where there are no unnamed files, or the name is a link, the replacement does it.
Made makeNew(const QString& path, const QByteArray& text, QString& reason)
{
#ifdef O_TMPFILE
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) == 0 || errno != ENOENT ||
        ::access("/proc/self/fd", X_OK) != 0)
        return Made::NotThisWay;
    const QFileInfo info(path);
    const int fd = ::open(QFile::encodeName(info.absolutePath()).constData(),
                          O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return Made::NotThisWay; // a missing folder says so through the replacement
    // 0600 whatever the umask: it may hold the protected password.
    bool done = giveToOwnerOf(fd, info.absolutePath()) == 0 && ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    for (qsizetype at = 0; done && at < text.size();) {
        const ssize_t n = ::write(fd, text.constData() + at, size_t(text.size() - at));
        done = n > 0 || (n < 0 && errno == EINTR);
        at += n > 0 ? n : 0;
    }
    done = done && ::fdatasync(fd) == 0;
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    done = done &&
           ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0;
    const int error = errno;
    ::close(fd);
    if (!done && error == EEXIST)
        return Made::NotThisWay; // another run's file: edited as any other
    if (!done) {
        reason = qt_error_string(error);
        return Made::Failed;
    }
    syncFolder(info.absolutePath());
    return Made::Made;
#else
    Q_UNUSED(path);
    Q_UNUSED(text);
    Q_UNUSED(reason);
    return Made::NotThisWay;
#endif
}

} // namespace

std::optional<QString> profileReadProblem(const QString& path)
{
    QByteArray text;
    QString reason;
    if (readWhole(path, text, &reason) == ReadResult::Failed)
        return reason;
    return std::nullopt;
}

std::optional<QByteArray> profileValue(const QString& path, const QByteArray& section,
                                       const QByteArray& key)
{
    QByteArray text;
    if (readWhole(path, text) != ReadResult::Read)
        return std::nullopt;
    return findProfileValue(text, section, key);
}

QByteArray profileString(const QString& path, const QByteArray& section, const QByteArray& key,
                         const QByteArray& defaultValue, int bufferSize)
{
    if (bufferSize <= 0)
        return {};
    return profileValue(path, section, key).value_or(defaultValue).left(bufferSize - 1);
}

qint32 profileInt(const QString& path, const QByteArray& section, const QByteArray& key,
                  qint32 defaultValue)
{
    std::optional<QByteArray> value = profileValue(path, section, key);
    if (!value || value->isEmpty())
        return defaultValue;
    return readProfileInt(*value);
}

// Edited under the same hold and written through the same replacement as the log: a file
// another user owns (root editing it) stays theirs, with its mode, ACL and attributes.
bool writeProfileStrings(const QString& path, const QByteArray& section,
                         const ProfileEntries& entries, QString* reason, QStringList* notes)
{
    QString why;
    QByteArray text;
    // Rewriting what could not be read would lose it; what is no regular file is never opened
    // for writing.
    const ReadResult read = readWhole(path, text, &why);
    if (read == ReadResult::Failed) {
        if (reason)
            *reason = why;
        return false;
    }
    if (read == ReadResult::Missing) {
        const std::optional<QByteArray> first = withProfileValues({}, section, entries, why);
        const Made made = first ? makeNew(path, *first, why) : Made::Failed;
        if (made != Made::NotThisWay) {
            if (made == Made::Failed && reason)
                *reason = why;
            return made == Made::Made;
        }
    }
    WholeFileReplacement how;
    how.edit = [&](const QByteArray& old, QString& editReason) -> std::optional<QByteArray> {
        return withProfileValues(old, section, entries, editReason);
    };
    // A new file may hold the protected password: nobody else is to read it.
    how.newFileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    how.newFileOwnerOf = QFileInfo(path).absolutePath();
    how.busyRetries = profileBusyRetries;
    const std::optional<QString> failure = replaceWholeFile(path, how, notes);
    if (failure && reason)
        *reason = *failure;
    return !failure;
}
