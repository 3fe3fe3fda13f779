// The simulated router console on the caller's event loop, for tests, the demo and benchmarks.
#pragma once

#include "tools/router-sim/RouterSimOptions.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

#include <memory>

class RouterSession;
class SshGateway;
struct SessionRecord;

// Records are those of the latest session (the one accepted last); they stay readable after it
// has ended, until the next connection arrives.
class RouterSim : public QObject {
    Q_OBJECT
public:
    explicit RouterSim(QObject* parent = nullptr);
    ~RouterSim() override;

    // Loopback addresses only (127.0.0.0/8, ::1); port 0 picks a free one.
    bool listen(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0);
    // The same console over SSH instead: the host key at hostKeyPath, made there if missing; the
    // login's password is options().password. The console itself listens on a free loopback
    // port behind it and starts every session at its prompt.
    bool listenSsh(const QString& hostKeyPath,
                   const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0);
    quint16 port() const;
    // Password logins the SSH side was asked for, over all sessions.
    int sshLoginAttempts() const;
    QString errorString() const { return error_; }

    // Read by every new connection; changes reach the sessions that start afterwards.
    RouterSimOptions& options() { return options_; }

    QByteArray receivedBytes() const;        // raw, telnet commands included
    QList<QByteArray> receivedLines() const; // split at CR, CR LF, CR NUL or LF
    QList<QByteArray> telnetCommands() const;
    QByteArray optionReply() const; // received before "Password: " went out
    QByteArray sentBytes() const;   // the first MiB the router wrote
    qint64 sentTotal() const;
    // A pause, a piece or a prompt of the latest session is still to go out.
    bool outputPending() const;
    int sessionsStarted() const { return started_; }
    int sessions() const { return ended_; } // sessions that have ended

signals:
    void sessionStarted();
    void sessionEnded(); // after addLinesPerSession has grown the log
    void lineReceived(const QByteArray& line);
    void pieceSent(const QByteArray& piece);

private:
    void onNewConnection();
    void onSessionEnded(RouterSession* session);

    QTcpServer server_;
    std::unique_ptr<SshGateway> gateway_;
    RouterSimOptions options_;
    QString error_;
    std::shared_ptr<SessionRecord> latest_;
    QPointer<RouterSession> latestSession_;
    int started_ = 0;
    int ended_ = 0;
};
