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

bool makePrivateFolder(const QString& path, QString* reason)
{
    const QByteArray folder = QFile::encodeName(path);
    const auto fail = [reason](int error) {
        if (reason)
            *reason = qt_error_string(error);
        return false;
    };
    if (folder.isEmpty())
        return fail(ENOENT);
    for (qsizetype slash = folder.indexOf('/', 1);; slash = folder.indexOf('/', slash + 1)) {
        QByteArray prefix = slash < 0 ? folder : folder.left(slash);
        if (::mkdir(prefix.constData(), 0700) != 0 && errno != EEXIST)
            return fail(errno);
        if (slash < 0)
            break;
    }
    struct stat st {};
    if (::stat(folder.constData(), &st) != 0)
        return fail(errno);
    return S_ISDIR(st.st_mode) || fail(ENOTDIR);
}
