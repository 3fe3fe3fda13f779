// The operations and notifications of a client socket, as the links build on them.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// The Windows Sockets numbers of the two failures a user meets most; every error number that
// leaves the socket layer is a Windows Sockets number, on POSIX too.
constexpr int wsaTimedOut = 10060;          // WSAETIMEDOUT: the attempt got no answer
constexpr int wsaConnectionRefused = 10061; // WSAECONNREFUSED: the router refused it

class SocketApi {
public:
    virtual ~SocketApi() = default;

    // Only while no connection is held. The address is the text as typed; it is parsed, never
    // looked up by name.
    virtual void setAddress(const QString& address) = 0;
    virtual void setPort(quint16 port) = 0;

    // Returns at once; the outcome arrives as onConnect or onError. An empty or unparsable
    // address runs onDisconnect and then raises a Failure; no socket at all raises only.
    virtual void open() = 0;
    // Every byte received and not yet taken, possibly none; never waits.
    virtual QByteArray receiveAll() = 0;
    // All bytes; without a connection nothing happens.
    virtual void send(const QByteArray& bytes) = 0;
    // Open connection: onDisconnect runs inside, before close returns. Pending or ended: nothing.
    virtual void close() = 0;

    std::function<void()> onConnect;
    std::function<void()> onRead;
    std::function<void()> onDisconnect;
    std::function<void(int& errorCode)> onError;
};
