// known_hosts on disk: streamed for reading, replaced through the log's durable file access.
#include "link/KnownHostsFile.h"

#include "platform/LogFileAccess.h"

#include <QFile>
#include <QFileInfo>
#include <memory>

namespace {

// The last byte of a file of size bytes, read as the log's reads are: from a block boundary.
std::optional<char> lastByte(LogFileAccess& file, qint64 size)
{
    struct alignas(4096) Block {
        char bytes[4096];
    };
    const auto block = std::make_unique<Block>();
    const qint64 from = (size - 1) / 4096 * 4096;
    const qint64 got = file.read(from, block->bytes, size - from);
    if (got != size - from)
        return std::nullopt;
    return block->bytes[got - 1];
}

} // namespace

KnownHostsScan scanKnownHostsFile(const QString& path, const QByteArray& host)
{
    KnownHostsScan scan(host);
    const QFileInfo info(path);
    if (!info.exists()) {
#ifndef _WIN32
        // A folder this user may not look into hides the file, which is not to say it is not
        // there.
        const QFileInfo folder(info.absolutePath());
        if (folder.exists() && !folder.isExecutable()) {
            scan.setUnreadable(
                QStringLiteral("フォルダ「%1」の中を見られません").arg(folder.filePath()));
            return scan;
        }
#endif
        return scan; // a link to nothing too: storing a key creates the file where it leads
    }
    // Looked at before opening: opening a FIFO waits for a writer.
    if (!info.isFile()) {
        scan.setUnreadable(QStringLiteral("通常のファイルではありません"));
        return scan;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        scan.setUnreadable(file.errorString());
        return scan;
    }
    scan.read(file);
    return scan;
}

std::optional<QString> addKnownHostsLine(const QString& path, const QByteArray& line)
{
    WholeFileReplacement how;
    // Copied, never read whole: the file may be large. A last line without its end gets one.
    how.write = [&line](LogFileAccess& file) {
        const qint64 size = file.size();
        const std::optional<char> last =
            size > 0 ? lastByte(file, size) : std::optional<char>('\n');
        return size >= 0 && last && file.copyRange(0, size) &&
               (*last == '\n' || file.write("\n")) && file.write(line);
    };
    // Only the user reads the hosts this user talks to.
    how.newFileMode = QFile::ReadOwner | QFile::WriteOwner;
    how.newFileOwnerOf = QFileInfo(path).absolutePath();
    return replaceWholeFile(path, how);
}
