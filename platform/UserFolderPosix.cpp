// Finding and making the user's configuration folder.
#include "platform/UserFolder.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <sys/stat.h>

QString userConfigFolder()
{
    const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    QString base;
    if (xdg.startsWith('/')) {
        base = QFile::decodeName(xdg);
    } else {
        const QByteArray home = qgetenv("HOME");
        if (home.isEmpty())
            return {};
        base = QFile::decodeName(home) + QStringLiteral("/.config");
    }
    return QDir::cleanPath(base + QStringLiteral("/varnok"));
}

bool makePrivateFolder(const QString& path)
{
    const QByteArray folder = QFile::encodeName(path);
    if (folder.isEmpty())
        return false;
    for (qsizetype slash = folder.indexOf('/', 1);; slash = folder.indexOf('/', slash + 1)) {
        QByteArray prefix = slash < 0 ? folder : folder.left(slash);
        if (::mkdir(prefix.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash < 0)
            break;
    }
    struct stat st {};
    return ::stat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}
