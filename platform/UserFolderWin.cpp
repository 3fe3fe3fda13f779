// The user's configuration folder on Windows: under the roaming application data folder.
#include "platform/UserFolder.h"

#include <QDir>

QString userConfigFolder()
{
    const QString appData = qEnvironmentVariable("APPDATA");
    return appData.isEmpty() ? QString() : appData + QStringLiteral("\\varnok");
}

// The folder under the user's profile is private to the user already, by its inherited access
// list.
bool makePrivateFolder(const QString& folder, QString* reason)
{
    if (QDir().mkpath(folder))
        return true;
    if (reason)
        *reason = QStringLiteral("the folder cannot be made");
    return false;
}
