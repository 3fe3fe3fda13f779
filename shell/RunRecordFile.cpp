// The outcome file's safe address and its durable replacement through the log's own file access.
#include "shell/RunRecordFile.h"

#include "link/SshAddress.h"
#include "platform/Address.h"
#include "platform/LogFileAccess.h"

#include <QFile>
#include <QFileInfo>

namespace {

QString sshParts(const SshAddress& address)
{
    QString host = QString::fromLatin1(address.host);
    if (host.contains(u':'))
        host = u'[' + host + u']';
    if (address.port != 22)
        host += u':' + QString::number(address.port);
    return QStringLiteral("ssh://") + QString::fromLatin1(address.user) + u'@' + host;
}

QFileDevice::Permissions newFileMode(const QString& modeOf)
{
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (modeOf.isEmpty() || !QFileInfo::exists(modeOf))
        return owner;
    // The bits of owner, group and others; QFile reports the owner's twice (as the user's too).
    const QFileDevice::Permissions kept =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    const QFileDevice::Permissions mode = QFile::permissions(modeOf) & kept;
    return mode ? mode : owner;
}

} // namespace

QString recordedAddress(const QString& fieldText)
{
    const QString text = fieldText.trimmed();
    if (const std::optional<SshAddress> ssh = parseSshAddress(text))
        return sshParts(*ssh);
    if (!isSshAddress(text) && parseAddress(text, 23))
        return text;
    const qsizetype at = text.lastIndexOf(u'@');
    if (at < 0)
        return text;
    const QString scheme = isSshAddress(text) ? QStringLiteral("ssh://") : QString();
    return scheme + QStringLiteral("…@") + text.mid(at + 1);
}

QString recordedStatus(const QString& status, const QString& fieldText)
{
    QString shown = status;
    const QString safe = recordedAddress(fieldText);
    for (const QString& form : {fieldText, fieldText.trimmed()}) {
        if (!form.isEmpty() && form != safe)
            shown.replace(form, safe);
    }
    return shown;
}

std::optional<QString> replaceRunRecord(const QString& path, const QByteArray& bytes,
                                        const QString& modeOf)
{
    WholeFileReplacement how;
    how.edit = [&bytes](const QByteArray&, QString&) -> std::optional<QByteArray> { return bytes; };
    how.newFileMode = newFileMode(modeOf);
    how.newFileOwnerOf = modeOf;
    return replaceWholeFile(path, how);
}
