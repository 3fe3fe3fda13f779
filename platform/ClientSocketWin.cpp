// The client socket's system calls on Windows: a non-blocking Winsock socket, its own numbers.
#include "platform/ClientSocket.h"

#include "platform/Address.h"
#include "platform/Failure.h"
#include "platform/NativeSocket.h"

namespace {
// Winsock is started once for the life of the program; the system cleans up at its end.
bool winsockStarted()
{
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

int lastError()
{
    return WSAGetLastError();
}
} // namespace

int ClientSocket::nativeConnect(const Endpoint& endpoint)
{
    if (!winsockStarted())
        throw noSocketFailure(lastError());
    // Not inherited: a program the user starts from here must not keep the router link open.
    const SOCKET s = WSASocketW(endpoint.family(), SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET)
        throw noSocketFailure(lastError());
    // Windows itself gives up an unanswered attempt after about 21 s, with the same 10060 the
    // own deadline gives later.
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    // Each line we send is one short write the router waits for, and an SSH handshake is a
    // string of them: Nagle's algorithm would only hold them back for the peer's delayed ACK.
    const BOOL noDelay = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay),
               sizeof noDelay);
    fd_ = qintptr(s);
    if (::connect(s, reinterpret_cast<const sockaddr*>(&endpoint.address), endpoint.length) == 0)
        return 0;
    const int error = lastError();
    if (error != WSAEWOULDBLOCK && error != WSAEINPROGRESS)
        return error;
    // A refusal the system knew before the notifier was registered (loopback answers at once)
    // is never announced to it; a look once the registration is done, as an event of its own,
    // takes it. A later outcome reaches the notifier.
    const quint64 generation = generation_;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation != generation_ || phase_ != Phase::Connecting)
                return;
            fd_set failed;
            FD_ZERO(&failed);
            FD_SET(SOCKET(fd_), &failed);
            timeval now{0, 0};
            if (select(0, nullptr, nullptr, &failed, &now) == 1)
                deliverFailure(nativeConnectError());
        },
        Qt::QueuedConnection);
    return 0;
}

int ClientSocket::nativeConnectError()
{
    int error = 0;
    int length = sizeof error;
    if (getsockopt(SOCKET(fd_), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) !=
        0)
        error = lastError();
    return error;
}

qsizetype ClientSocket::nativeReceive(char* to, qsizetype size, int& error)
{
    const int n = ::recv(SOCKET(fd_), to, int(size), 0);
    if (n >= 0)
        return n;
    const int code = lastError();
    error = code == WSAEWOULDBLOCK ? 0 : code;
    return -1;
}

qsizetype ClientSocket::nativeSend(const char* from, qsizetype size, int& error)
{
    const int n = ::send(SOCKET(fd_), from, int(qMin<qsizetype>(size, 1 << 30)), 0);
    if (n >= 0)
        return n;
    const int code = lastError();
    error = code == WSAEWOULDBLOCK ? 0 : code;
    return -1;
}

void ClientSocket::nativeClose()
{
    // One last try for what the system had no room for; the close then sends it gracefully.
    if (!unsent_.isEmpty())
        (void)::send(SOCKET(fd_), unsent_.constData(), int(unsent_.size()), 0);
    closesocket(SOCKET(fd_));
}

quint64 ClientSocket::descriptorIdentity(qintptr)
{
    return 1; // Winsock hands out socket handles anew; there is nothing more to compare
}

void ClientSocket::closeTaken(qintptr fd, quint64 identity)
{
    if (fd != qintptr(INVALID_SOCKET) && fd != -1 && identity != 0)
        closesocket(SOCKET(fd));
}
