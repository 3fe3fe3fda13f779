// The non-blocking TCP client of the fetch: a POSIX socket watched by notifiers on the UI thread.
#pragma once

#include "platform/SocketApi.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

struct Endpoint;

// The Windows Sockets number for a POSIX errno (ECONNREFUSED → 10061, ETIMEDOUT → 10060, ...);
// an errno without a Winsock counterpart gives 10107, "system call failure".
int winsockError(int posixErrno);

class ClientSocket : public QObject, public SocketApi
{
    Q_OBJECT

public:
    explicit ClientSocket(QObject* parent = nullptr);
    ~ClientSocket() override;

    void setAddress(const QString& address) override { address_ = address; }
    void setPort(quint16 port) override { port_ = port; }
    void open() override;
    QByteArray receiveAll() override;
    void send(const QByteArray& bytes) override;
    void close() override;

    // The attempt's own deadline (60 s); tests shorten it to reach the timeout quickly.
    void setConnectTimeoutForTest(int ms) { connectTimeoutMs_ = ms; }

private:
    enum class Phase { Idle, Connecting, Connected, Closing };

    void startConnect(const Endpoint& endpoint);
    void release();
    void post(void (ClientSocket::*step)(int), int value);
    void readable();
    void writable();
    void connectDone();
    int flush();
    void deliverDisconnect(int);
    void deliverFailure(int posixErrno);
    void failInsideCall(int posixErrno, const char* operation);

    QString address_;
    quint16 port_ = 0;
    int fd_ = -1;
    Phase phase_ = Phase::Idle;
    // Bumped whenever a connection is released, so that events posted for it are dropped.
    quint64 generation_ = 0;
    QByteArray received_;
    QByteArray unsent_;
    QSocketNotifier readNotifier_{QSocketNotifier::Read};
    QSocketNotifier writeNotifier_{QSocketNotifier::Write};
    QTimer deadline_;
    int connectTimeoutMs_ = 60000;
};
