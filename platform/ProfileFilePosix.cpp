// The profile file on POSIX: read whole without waiting, rewritten whole as the log is replaced.
#include "platform/ProfileFile.h"

#include "platform/LogFileAccess.h"

#include <QFile>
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
                         const ProfileEntries& entries, QString* reason)
{
    QString why;
    QByteArray text;
    // Rewriting what could not be read would lose it; what is no regular file is never opened
    // for writing.
    if (readWhole(path, text, &why) == ReadResult::Failed) {
        if (reason)
            *reason = why;
        return false;
    }
    WholeFileReplacement how;
    how.edit = [&](const QByteArray& old, QString& editReason) -> std::optional<QByteArray> {
        return withProfileValues(old, section, entries, editReason);
    };
    // A new file may hold the protected password: nobody else is to read it.
    how.newFileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    how.busyRetries = profileBusyRetries;
    const std::optional<QString> failure = replaceWholeFile(path, how);
    if (failure && reason)
        *reason = *failure;
    return !failure;
}
