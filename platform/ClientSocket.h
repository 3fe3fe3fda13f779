// The non-blocking TCP client of the fetch: a system socket watched by notifiers on the UI thread.
#pragma once

#include "platform/SocketApi.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

struct Endpoint;
class Failure;

// The Windows Sockets number for a POSIX errno (ECONNREFUSED → 10061, ETIMEDOUT → 10060, ...);
// an errno without a Winsock counterpart gives 10107, "system call failure". POSIX only: on
// Windows the numbers are the system's own.
int winsockError(int posixErrno);
// The failure of an open that found no socket to be had, with the socket layer's number.
Failure noSocketFailure(int code);

// ClientSocket.cpp keeps the contracts (events of their own, the disconnection inside a close,
// data before the end); ClientSocketPosix.cpp and ClientSocketWin.cpp hold the system calls.
// Every error number that leaves a native call is a Windows Sockets number.

class ClientSocket : public QObject, public SocketApi {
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

    // Hands an established connection's descriptor over (the SSH layer runs on it from then on):
    // the socket is left idle without closing it or notifying anyone. -1 without a connection.
    qintptr takeDescriptor();
    // What identifies a taken descriptor's socket (0 where the system gives nothing to compare).
    static quint64 descriptorIdentity(qintptr fd);
    // Closes a taken descriptor, unless it is no longer the socket of that identity: a library
    // that closed it already may have seen its number given to another file since.
    static void closeTaken(qintptr fd, quint64 identity);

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
    void deliverFailure(int code);
    void failInsideCall(int code, const char* operation);

    // Makes the socket (a Failure when there is none) and starts the attempt: 0 while it runs,
    // else the number of the attempt's failure, the socket still held.
    int nativeConnect(const Endpoint& endpoint);
    // The number of a failed attempt, 0 once connected.
    int nativeConnectError();
    // Bytes received (> 0), 0 at the peer's end, -1 with error 0 for nothing now or the number.
    qsizetype nativeReceive(char* to, qsizetype size, int& error);
    // Bytes taken (>= 0), -1 with error 0 for no room now or the number.
    qsizetype nativeSend(const char* from, qsizetype size, int& error);
    // One last try for the unsent bytes, then the socket is closed.
    void nativeClose();

    QString address_;
    quint16 port_ = 0;
    // A POSIX descriptor or a Winsock SOCKET; -1 (INVALID_SOCKET) when none is held.
    qintptr fd_ = -1;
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
