// The router link over SSH: a TCP connection by ClientSocket, then libssh, non-blocking, driven by
// notifiers on its descriptor on the UI thread.
#pragma once

#include "link/KnownHosts.h"
#include "link/LinkApi.h"
#include "link/ShellConsole.h"
#include "link/SshAddress.h"
#include "link/SshAlgorithms.h"
#include "link/SshHostKey.h"
#include "link/SshLibraryWords.h"
#include "platform/ClientSocket.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>
#include <optional>

struct ssh_session_struct;
struct ssh_channel_struct;

// Until the shell is open the conversation sees an attempt in progress: onConnect comes once the
// host key is verified, the login accepted and a shell with a terminal running. From then on the
// channel's bytes are what the conversation receives and sends, untouched: its console is a
// shell's (ShellConsole).
class SshSocket : public QObject, public LinkApi {
    Q_OBJECT

public:
    using Refusal = LoginRefusal;

    explicit SshSocket(QObject* parent = nullptr);
    ~SshSocket() override;

    // The ssh:// address; the port is part of it, so setPort changes nothing.
    void setAddress(const QString& address) override { address_ = address; }
    void setPort(quint16) override {}
    void open() override;
    QByteArray receiveAll() override;
    void send(const QByteArray& bytes) override;
    void close() override;

    ConsoleProtocol& console() override { return console_; }
    // The password for the login (password or keyboard-interactive); forgotten once used.
    void setPassword(const QByteArray& password) override { password_ = password; }
    // Without a call, OpenSSH's client defaults (as far as libssh has them).
    void setSshAlgorithms(const SshAlgorithmLists& lists) override { algorithms_ = lists; }
    // Only this file counts (never the user's or the system's own); without one every host key
    // is refused as unchecked.
    void setKnownHostsFile(const QString& path) { knownHosts_ = path; }

    // askHostKey: the notifiers and the deadline rest while it runs. onTrace gets the banner,
    // the key exchange, the host key, the methods offered and used. Without an onRefused
    // handler a refusal is raised as a Failure.

    // Why the last attempt's key exchange found nothing in common with the server, empty after
    // any other end: the server's offer, what is missing and the setting that allows it.
    const SshMissingAlgorithms& missingAlgorithms() const { return missing_; }

    // The deadline from the TCP connection to the running shell (60 s): tests shorten it.
    void setHandshakeTimeoutForTest(int ms) { handshakeTimeoutMs_ = ms; }

private:
    enum class Phase {
        Idle,
        Tcp,
        KeyExchange,
        AuthNone,
        AuthPassword,
        AuthKeyboard,
        OpenChannel,
        RequestPty,
        RequestShell,
        Ready,
        Closing,
    };

    // SshSocket.cpp: the seam, the notifiers and the data.
    void startSession();
    void release();
    void watch();
    void activity();
    void pump();
    void flush();
    void postPump();
    void deliverDisconnect();
    void deliverTimeout();
    void refuse(Refusal refusal, const QString& detail = {});
    // Every option, each one checked: false once the connection has been refused.
    bool setOptions(qintptr fd);
    void trace(const QString& line);

    // SshHostKeyCheck.cpp: known_hosts read before the key exchange, the key checked after it.
    bool readKnownHosts();
    QList<QByteArray> storedHostKeyTypes() const;
    bool checkHostKey();
    void refuseChanged(const SshHostKey& offered, const KnownHostsEntry& stored);
    bool storeIfTrusted(const SshHostKey& described, const QByteArray& name);

    // SshHandshake.cpp: one step of the handshake per call, as far as libssh gets without waiting.
    void handshake();
    bool stepKeyExchange();
    bool stepAuthNone();
    bool stepPassword();
    bool stepKeyboard();
    bool authenticationEnded(int rc, const QString& method);
    bool stepOpenChannel();
    bool stepRequestPty();
    bool stepRequestShell();
    // A libssh call failed: its reason says whether the server hung up, offers nothing in
    // common, or whether libssh gave up on the connection; else refusal.
    void failStep(Refusal refusal);
    // libssh may have given up inside a call that still says "again" (a server's thousand
    // questions): true once it has, and the step has ended.
    bool failedWithoutSaying(Phase phase);
    void deliverUnanswered();
    void becomeReady();

    ShellConsole console_;
    QString address_;
    QString knownHosts_;
    std::optional<KnownHostsScan> known_; // the host's lines, read as the connection starts
    std::optional<SshAlgorithmLists> algorithms_;
    SshAlgorithmLists offered_; // the lists set on the session
    SshLibraryWords words_;
    SshMissingAlgorithms missing_;
    QByteArray password_;
    SshAddress target_;
    unsigned methods_ = 0;
    bool answered_ = false;
    std::unique_ptr<ClientSocket> tcp_;
    qintptr fd_ = -1; // the connection libssh speaks over, ours to close
    quint64 fdIdentity_ = 0;
    ssh_session_struct* session_ = nullptr;
    ssh_channel_struct* channel_ = nullptr;
    Phase phase_ = Phase::Idle;
    quint64 generation_ = 0;
    bool pumpPosted_ = false;
    QByteArray received_;
    QByteArray unsent_;
    std::unique_ptr<QSocketNotifier> readNotifier_;
    std::unique_ptr<QSocketNotifier> writeNotifier_;
    QTimer deadline_;
    int handshakeTimeoutMs_ = 60000;
};
