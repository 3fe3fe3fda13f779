// The profile file on POSIX: read whole, rewritten whole through QSaveFile and a folder sync.
#include "platform/ProfileFile.h"

#include "platform/PosixFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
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
    if (S_ISDIR(st.st_mode))
        return QCoreApplication::translate("ProfileFile", "a folder, not a file");
    return QCoreApplication::translate("ProfileFile",
                                       "not a regular file (a device, a FIFO or a socket)");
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

// False with the reason; the file, if any, is left as it was.
bool writeWhole(const QString& path, const QByteArray& text, bool existed, QString& reason)
{
    QSaveFile file(path);
    const auto give = [&](const QString& why) {
        file.cancelWriting();
        reason = why;
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return give(file.errorString());
    // A new file may hold the protected password: nobody else is to read it.
    if (!existed && ::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0)
        return give(qt_error_string(errno));
    // QSaveFile renames even when the last flush or the sync fails (a full disk), which would put
    // a cut-off file in place of the old one: both are checked before the commit.
    if (file.write(text) != text.size() || !file.flush())
        return give(file.errorString());
    if (::fdatasync(file.handle()) != 0)
        return give(qt_error_string(errno));
    if (!file.commit()) {
        reason = file.errorString();
        return false;
    }
    // The folder that holds the new name: the link's target's, when the file is a link.
    syncFolder(QFileInfo(QFileInfo(path).canonicalFilePath()).absolutePath());
    return true;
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

bool writeProfileStrings(const QString& path, const QByteArray& section,
                         const ProfileEntries& entries, QString* reason)
{
    QString why;
    QByteArray text;
    ReadResult read = readWhole(path, text, &why);
    if (read == ReadResult::Failed) {
        // Rewriting what could not be read would lose it.
        if (reason)
            *reason = why;
        return false;
    }
    bool changed = false;
    for (const auto& [key, value] : entries) {
        if (std::optional<QByteArray> next = withProfileValue(text, section, key, value)) {
            text = *next;
            changed = true;
        }
    }
    if (!changed) {
        if (reason)
            *reason = QCoreApplication::translate("ProfileFile", "nothing to write");
        return false;
    }
    if (writeWhole(path, text, read == ReadResult::Read, why))
        return true;
    if (reason)
        *reason = why;
    return false;
}
