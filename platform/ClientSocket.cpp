// Connection, data and failure of the router link, each notification an event of its own.
#include "platform/ClientSocket.h"

#include "platform/Address.h"
#include "platform/Failure.h"
#include "platform/Guard.h"
#include "platform/LinkContract.h"

#include <QCoreApplication>
#include <utility>

namespace {
// The failure that follows the failure notification; the failure display knows its numbers.
Failure notificationFailure(int code)
{
    return Failure(QStringLiteral("Asynchronous socket error %1").arg(code),
                   Failure::Origin::SocketNotification, code);
}

// An open, send or receive that the socket layer refused at once.
Failure callFailure(int code, const char* operation)
{
    return Failure(QCoreApplication::translate("ClientSocket", "Socket error %1 on %2")
                       .arg(code)
                       .arg(QLatin1String(operation)),
                   Failure::Origin::SocketCall, code);
}
} // namespace

Failure noSocketFailure(int code)
{
    return Failure(QStringLiteral("ソケットを作成できません (Socket error %1)").arg(code),
                   Failure::Origin::SocketCall, code);
}

ClientSocket::ClientSocket(QObject* parent) : QObject(parent)
{
    readNotifier_.setEnabled(false);
    writeNotifier_.setEnabled(false);
    connect(&readNotifier_, &QSocketNotifier::activated, this, [this] { readable(); });
    connect(&writeNotifier_, &QSocketNotifier::activated, this, [this] { writable(); });
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        if (phase_ == Phase::Connecting)
            deliverFailure(wsaTimedOut);
    });
}

ClientSocket::~ClientSocket()
{
    release();
}

void ClientSocket::open()
{
    // Whatever an earlier open left (a late failure not yet delivered, a held connection) goes
    // silently: this attempt starts clean.
    release();
    received_.clear();
    const auto endpoint = parseAddress(address_, port_);
    if (!endpoint) {
        if (onDisconnect)
            onDisconnect();
        if (address_.trimmed().isEmpty())
            throw Failure(QStringLiteral("アドレスが入力されていません"));
        throw Failure(QStringLiteral("アドレスが正しくありません: ") + address_);
    }
    startConnect(*endpoint);
}

void ClientSocket::startConnect(const Endpoint& endpoint)
{
    const int error = nativeConnect(endpoint);
    if (error == 0) {
        phase_ = Phase::Connecting;
        readNotifier_.setSocket(fd_);
        writeNotifier_.setSocket(fd_);
        writeNotifier_.setEnabled(true);
        deadline_.start(connectTimeoutMs_);
        return;
    }
    release();
    // The program expects a refusal always as a later notification, never out of the open.
    if (error == wsaConnectionRefused || error == wsaTimedOut) {
        post(&ClientSocket::deliverFailure, error);
        return;
    }
    if (onDisconnect)
        onDisconnect();
    throw callFailure(error, "connect");
}

QByteArray ClientSocket::receiveAll()
{
    return std::exchange(received_, QByteArray());
}

void ClientSocket::send(const QByteArray& bytes)
{
    if (phase_ != Phase::Connected || bytes.isEmpty())
        return;
    const bool backlog = !unsent_.isEmpty();
    unsent_.append(bytes);
    if (backlog)
        return; // the writable notification is already waiting to flush in order
    if (const int error = flush())
        failInsideCall(error, "send");
}

void ClientSocket::close()
{
    // A pending attempt goes on and an ended connection has nothing to close.
    if (phase_ != Phase::Connected)
        return;
    phase_ = Phase::Closing;
    readNotifier_.setEnabled(false);
    writeNotifier_.setEnabled(false);
    closeInsideHandler(generation_, onDisconnect, [this] { release(); });
}

qintptr ClientSocket::takeDescriptor()
{
    if (phase_ != Phase::Connected)
        return -1;
    const qintptr fd = std::exchange(fd_, -1);
    release();
    return fd;
}

void ClientSocket::release()
{
    ++generation_;
    deadline_.stop();
    readNotifier_.setEnabled(false);
    writeNotifier_.setEnabled(false);
    if (fd_ != -1)
        nativeClose();
    fd_ = -1;
    unsent_.clear();
    phase_ = Phase::Idle;
}

void ClientSocket::post(void (ClientSocket::*step)(int), int value)
{
    const quint64 generation = generation_;
    QMetaObject::invokeMethod(
        this,
        [this, generation, step, value] {
            if (generation == generation_)
                (this->*step)(value);
        },
        Qt::QueuedConnection);
}

void ClientSocket::readable()
{
    if (phase_ != Phase::Connected)
        return;
    const quint64 generation = generation_;
    qsizetype got = 0;
    bool ended = false;
    int error = 0;
    char chunk[64 * 1024];
    while (got < maxReadPerEvent) {
        const qsizetype n = nativeReceive(chunk, sizeof chunk, error);
        if (n > 0) {
            received_.append(chunk, n);
            got += n;
        } else {
            ended = n == 0;
            break;
        }
    }
    if (ended || error)
        readNotifier_.setEnabled(false);
    // The data before an end or a failure reaches the program first.
    if (got > 0)
        guarded([this] {
            if (onRead)
                onRead();
        });
    if (generation != generation_)
        return; // the handler closed or reopened
    if (ended)
        post(&ClientSocket::deliverDisconnect, 0);
    else if (error)
        post(&ClientSocket::deliverFailure, error);
}

void ClientSocket::writable()
{
    if (phase_ == Phase::Connecting)
        connectDone();
    else if (phase_ == Phase::Connected) {
        if (const int error = flush())
            deliverFailure(error);
    }
}

void ClientSocket::connectDone()
{
    if (const int error = nativeConnectError()) {
        deliverFailure(error);
        return;
    }
    deadline_.stop();
    phase_ = Phase::Connected;
    writeNotifier_.setEnabled(false);
    readNotifier_.setEnabled(true);
    guarded([this] {
        if (onConnect)
            onConnect();
    });
}

int ClientSocket::flush()
{
    while (!unsent_.isEmpty()) {
        int error = 0;
        const qsizetype n = nativeSend(unsent_.constData(), unsent_.size(), error);
        if (n >= 0) {
            unsent_.remove(0, n);
        } else if (error == 0) {
            writeNotifier_.setEnabled(true);
            return 0;
        } else {
            return error;
        }
    }
    writeNotifier_.setEnabled(false);
    return 0;
}

void ClientSocket::deliverDisconnect(int)
{
    release();
    guarded([this] {
        if (onDisconnect)
            onDisconnect();
    });
}

void ClientSocket::deliverFailure(int code)
{
    // The failed link is gone before the handler runs: no disconnection follows a failure.
    release();
    guarded([this, code] {
        int shown = code;
        if (onError)
            onError(shown);
        // A handler that clears the code has dealt with the failure itself.
        if (shown != 0)
            throw notificationFailure(shown);
    });
}

void ClientSocket::failInsideCall(int code, const char* operation)
{
    int shown = code;
    try {
        if (onError)
            onError(shown);
    } catch (...) {
        release();
        throw;
    }
    close();
    throw callFailure(code, operation);
}
