// What the conversation needs of a client socket; the real one is ClientSocket, tests use a fake.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// The Windows Sockets numbers of the two failures a user meets most; every error number that
// leaves the socket layer is a Windows Sockets number, on POSIX too.
constexpr int wsaTimedOut = 10060;          // WSAETIMEDOUT: the attempt got no answer
constexpr int wsaConnectionRefused = 10061; // WSAECONNREFUSED: the router refused it

// Why a link that logs in itself (SSH) ended before the console was reached.
enum class LoginRefusal {
    HostKeyUnknown,   // no key stored for the host and nobody to ask (an unattended run)
    HostKeyDeclined,  // no key stored and the user said no
    HostKeyChanged,   // another key stored for the host: never replaced here
    HostKeyUnchecked, // known_hosts unreadable, or the accepted key could not be stored
    LoginRefused,     // no method we speak, or the password refused
    NoShell,          // the session, its terminal or its shell refused
    HungUp,           // the server closed the connection
    ProtocolFailed,   // the key exchange or another step of the protocol failed
};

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

    // Whether the link for the address set logs in itself (SSH): onConnect then means the
    // console is there, and the conversation starts at its prompt. Telnet: false.
    virtual bool logsIn() const { return false; }
    // The password such a link logs in with; the others send it in the conversation.
    virtual void setPassword(const QByteArray&) {}

    std::function<void()> onConnect;
    std::function<void()> onRead;
    std::function<void()> onDisconnect;
    std::function<void(int& errorCode)> onError;
    // A link that logs in itself: a line for the trace (its steps, never the password), and the
    // end of an attempt that never reached the console, with the library's words (no
    // onDisconnect follows).
    std::function<void(const QString& line)> onTrace;
    std::function<void(LoginRefusal refusal, const QString& detail)> onRefused;
};
