// The router's host key against known_hosts beside the settings, read by us as OpenSSH reads it:
// known, changed, revoked, unknown (asked at the window, stored when the user vouches for it) or
// not to be told (the file, or a line for the host, cannot be read).
#include "link/KnownHostsFile.h"
#include "link/SshHostKeyWatch.h"
#include "link/SshSocket.h"
#include "platform/Guard.h"
#include "platform/SocketPeer.h"

#include <QDir>

#include <libssh/libssh.h>

namespace {

QString lineOf(const QString& file, qint64 line)
{
    return QStringLiteral("%1 の%2行目").arg(QDir::toNativeSeparators(file)).arg(line);
}

CommandShell systemShell()
{
#ifdef _WIN32
    return CommandShell::Windows;
#else
    return CommandShell::Posix;
#endif
}

} // namespace

// Before any byte of SSH: a file that cannot be read, or a line for this host that cannot, is
// no file without the key, and nothing is offered for storing. Reading it here (never in
// libssh) also keeps a FIFO from holding the window's thread.
bool SshSocket::readKnownHosts()
{
    known_.reset();
    if (knownHosts_.isEmpty())
        return true; // refused with the key in hand (checkHostKey)
    known_.emplace(scanKnownHostsFile(knownHosts_, target_.knownHostsName()));
    if (!known_->unreadable())
        return true;
    const QString where = known_->problemLine() > 0 ? lineOf(knownHosts_, known_->problemLine())
                                                    : QDir::toNativeSeparators(knownHosts_);
    refuse(Refusal::HostKeyUnchecked,
           QStringLiteral("known_hosts: %1: %2").arg(where, known_->problem()));
    return false;
}

QList<QByteArray> SshSocket::storedHostKeyTypes() const
{
    return known_ ? known_->storedTypes() : QList<QByteArray>();
}

// Nothing of the login leaves before this has passed: the key is the server's proof of who it is.
bool SshSocket::checkHostKey()
{
    // Without a file of our own there is nothing to check the key against.
    if (knownHosts_.isEmpty() || !known_) {
        refuse(Refusal::HostKeyUnchecked, QStringLiteral("known_hosts: (なし)"));
        return false;
    }
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(session_, &key) != SSH_OK) {
        failStep(Refusal::ProtocolFailed);
        return false;
    }
    const SshHostKey offered = describeHostKey(key);
    ssh_key_free(key);
    if (offered.type.isEmpty()) {
        refuse(Refusal::ProtocolFailed, QStringLiteral("ホスト鍵を読めません"));
        return false;
    }
    trace(QStringLiteral("ホスト鍵: ") + QString::fromLatin1(offered.keygenLine()));
    const QByteArray name = target_.knownHostsName();
    const KnownHostsVerdict verdict = known_->verdict(offered.blob);
    switch (verdict.kind) {
    case KnownHostsVerdict::Kind::Known:
        trace(QStringLiteral("ホスト鍵はknown_hostsの%1の鍵と一致しました (%2行目)")
                  .arg(QLatin1String(name))
                  .arg(verdict.entry.line));
        phase_ = Phase::AuthNone;
        return true;
    case KnownHostsVerdict::Kind::Revoked:
        refuse(Refusal::HostKeyRevoked, QStringLiteral("known_hosts: %1: @revoked")
                                            .arg(lineOf(knownHosts_, verdict.entry.line)));
        return false;
    case KnownHostsVerdict::Kind::Changed:
        refuseChanged(offered, verdict.entry);
        return false;
    case KnownHostsVerdict::Kind::Unreadable:
        refuse(Refusal::HostKeyUnchecked, QStringLiteral("known_hosts: ") + verdict.problem);
        return false;
    case KnownHostsVerdict::Kind::Unknown:
        break;
    }
    trace(QStringLiteral("known_hostsに%1の鍵がありません").arg(QLatin1String(name)));
    return storeIfTrusted(offered, name);
}

// The connection goes first; then the trace and the window say what is stored, where, what the
// server offered, and how to remove the stored key once the change is known to be the router's.
void SshSocket::refuseChanged(const SshHostKey& offered, const KnownHostsEntry& stored)
{
    HostKeyQuestion news;
    news.kind = HostKeyQuestion::Kind::Changed;
    news.offered = offered;
    news.hostName = target_.knownHostsName();
    news.stored = describeKeyBlob(stored.blob);
    news.file = QDir::toNativeSeparators(knownHosts_);
    news.line = stored.line;
    news.removeCommand = removeHostCommand(news.hostName, news.file, systemShell());
    trace(QStringLiteral("known_hostsには%1の別の鍵があります").arg(QLatin1String(news.hostName)));
    const QStringList detail = {
        QStringLiteral("登録済みの鍵: %1 (%2)")
            .arg(QString::fromLatin1(news.stored.keygenLine()), lineOf(news.file, news.line)),
        QStringLiteral("サーバーの鍵: %1").arg(QString::fromLatin1(offered.keygenLine())),
        QStringLiteral("鍵が替わったことを確かめてから削除するコマンド: ") + news.removeCommand};
    const auto tell = askHostKey;
    refuse(Refusal::HostKeyChanged, detail.join(QStringLiteral("\r\n")));
    if (tell)
        guarded([&] { tell(news); });
}

// First contact: the key is stored and the login goes on only when the user vouches for it,
// and only while the server is still there.
bool SshSocket::storeIfTrusted(const SshHostKey& described, const QByteArray& name)
{
    if (!askHostKey) {
        refuse(Refusal::HostKeyUnknown);
        return false;
    }
    const quint64 generation = generation_;
    readNotifier_->setEnabled(false);
    writeNotifier_->setEnabled(false);
    deadline_.stop();
    HostKeyWatch watch(fd_);
    HostKeyQuestion question;
    question.offered = described;
    question.hostName = name;
    question.watch = &watch;
    HostKeyAnswer answer = HostKeyAnswer::Decline;
    guarded([&] { answer = askHostKey(question); });
    if (generation != generation_)
        return false; // closed or reopened while the question was open
    if (answer == HostKeyAnswer::ServerLeft || watch.hasLeft()) {
        refuse(Refusal::HungUp, QStringLiteral("ホスト鍵の確認中にサーバーが切断しました"
                                               "-ホスト鍵は登録していません"));
        return false;
    }
    if (answer == HostKeyAnswer::NotAsked) {
        refuse(Refusal::HostKeyUnknown);
        return false;
    }
    if (answer != HostKeyAnswer::Trust) {
        refuse(Refusal::HostKeyDeclined);
        return false;
    }
    const QByteArray line = knownHostsLineFor(name, described.type, described.blob);
    if (const std::optional<QString> failed = addKnownHostsLine(knownHosts_, line)) {
        refuse(Refusal::HostKeyUnchecked, QStringLiteral("known_hosts: %1: %2")
                                              .arg(QDir::toNativeSeparators(knownHosts_), *failed));
        return false;
    }
    trace(QStringLiteral("ホスト鍵をknown_hostsに登録しました"));
    deadline_.start(handshakeTimeoutMs_);
    phase_ = Phase::AuthNone;
    return true;
}
