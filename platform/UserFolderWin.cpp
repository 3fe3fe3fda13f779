// The user's configuration folder on Windows: under the roaming application data folder.
#include "platform/UserFolder.h"

#include "platform/WindowsPrivate.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

QString userConfigFolder()
{
    const QString appData = qEnvironmentVariable("APPDATA");
    return appData.isEmpty() ? QString() : appData + QStringLiteral("\\varnok");
}

// Each folder made here gets an access list for the user alone, as 0700 does on POSIX; one under
// the user's profile would be private by inheritance, a router's folder elsewhere would not be.
bool makePrivateFolder(const QString& folder, QString* reason)
{
    const auto fail = [reason](DWORD error) {
        if (reason)
            *reason = qt_error_string(int(error));
        return false;
    };
    QStringList missing;
    for (QString at = QDir::cleanPath(QDir(folder).absolutePath()); !QFileInfo(at).exists();) {
        missing.prepend(at);
        const QString up = QFileInfo(at).path();
        if (up == at)
            break;
        at = up;
    }
    PrivateAccess access(PrivateAccess::Kind::Folder);
    if (!missing.isEmpty() && !access.attributes())
        return fail(GetLastError());
    for (const QString& path : missing) {
        const QString native = QDir::toNativeSeparators(path);
        if (!CreateDirectoryW(reinterpret_cast<const wchar_t*>(native.utf16()),
                              access.attributes()) &&
            GetLastError() != ERROR_ALREADY_EXISTS)
            return fail(GetLastError());
    }
    return QFileInfo(folder).isDir() || fail(ERROR_DIRECTORY);
}
