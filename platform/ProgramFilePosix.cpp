// The program's own file on Linux, from /proc/self/exe.
#include "platform/ProgramFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <climits>
#include <unistd.h>

// A program whose file was replaced while it runs (a rebuild, an upgrade) sees its path with
// " (deleted)" after it; its settings still belong beside that path.
QString programFilePath()
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof buffer))
        return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    QString path = QFile::decodeName(QByteArray(buffer, n));
    const QString deleted = QStringLiteral(" (deleted)");
    if (path.endsWith(deleted) && !QFileInfo::exists(path))
        path.chop(deleted.size());
    return path;
}

bool programFolderTakesSettings(const QString& folder)
{
    const bool systemData = folder == u"/usr" || folder.startsWith(u"/usr/");
    return !systemData && ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

qsizetype fileNameStart(const QString& path)
{
    return path.lastIndexOf(u'/') + 1;
}
