// The profile file on POSIX: read whole, rewritten whole through QSaveFile and a folder sync.
#include "platform/ProfileFile.h"

#include "platform/PosixFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class ReadResult { Read, Missing, Failed };

ReadResult readWhole(const QString& path, QByteArray& text)
{
    QFile file(path);
    if (path.isEmpty() || !file.exists())
        return ReadResult::Missing;
    if (!file.open(QIODevice::ReadOnly))
        return ReadResult::Failed;
    text = file.readAll();
    return file.error() == QFileDevice::NoError ? ReadResult::Read : ReadResult::Failed;
}

bool writeWhole(const QString& path, const QByteArray& text, bool existed)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A new file may hold the protected password: nobody else is to read it.
    if (!existed && ::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
        file.cancelWriting();
        return false;
    }
    // QSaveFile renames even when the last flush or the sync fails (a full disk), which would put
    // a cut-off file in place of the old one: both are checked before the commit.
    if (file.write(text) != text.size() || !file.flush() || ::fdatasync(file.handle()) != 0) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return false;
    // The folder that holds the new name: the link's target's, when the file is a link.
    syncFolder(QFileInfo(QFileInfo(path).canonicalFilePath()).absolutePath());
    return true;
}

} // namespace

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
                         const ProfileEntries& entries)
{
    QByteArray text;
    ReadResult read = readWhole(path, text);
    if (read == ReadResult::Failed)
        return false; // rewriting what could not be read would lose it
    bool changed = false;
    for (const auto& [key, value] : entries) {
        if (std::optional<QByteArray> next = withProfileValue(text, section, key, value)) {
            text = *next;
            changed = true;
        }
    }
    return changed && writeWhole(path, text, read == ReadResult::Read);
}
