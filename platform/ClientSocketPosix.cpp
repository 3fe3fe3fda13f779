// The client socket's system calls on POSIX: a non-blocking socket, errno as Winsock numbers.
#include "platform/ClientSocket.h"

#include "platform/Address.h"
#include "platform/Failure.h"

#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Linux doubles the SYN retransmission gap from 1 s: five retries give up after 63 s. The own
// deadline (60 s) normally ends the attempt first; this only keeps the kernel from trying on.
constexpr int synRetries = 5;

// A receive or send, made again when a signal interrupted it: the count (>= 0), or -1 with error
// 0 when it would have to wait, else the Winsock number.
template <typename Call> qsizetype untilNotInterrupted(Call call, int& error)
{
    for (;;) {
        const ssize_t n = call();
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        error = errno == EAGAIN || errno == EWOULDBLOCK ? 0 : winsockError(errno);
        return -1;
    }
}
} // namespace

int winsockError(int posixErrno)
{
    // Winsock numbers are 10000 plus the BSD errno, which Linux numbers differently. A send
    // after the peer reset the connection is EPIPE here and WSAECONNRESET on Windows.
    static constexpr std::pair<int, int> winsockNumbers[] = {
        {EINTR, 10004},           {EBADF, 10009},           {EACCES, 10013},
        {EFAULT, 10014},          {EINVAL, 10022},          {EMFILE, 10024},
        {ENFILE, 10024},          {EAGAIN, 10035},          {EINPROGRESS, 10036},
        {EALREADY, 10037},        {ENOTSOCK, 10038},        {EDESTADDRREQ, 10039},
        {EMSGSIZE, 10040},        {EPROTOTYPE, 10041},      {ENOPROTOOPT, 10042},
        {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},
        {EPFNOSUPPORT, 10046},    {EAFNOSUPPORT, 10047},    {EADDRINUSE, 10048},
        {EADDRNOTAVAIL, 10049},   {ENETDOWN, 10050},        {ENETUNREACH, 10051},
        {ENETRESET, 10052},       {ECONNABORTED, 10053},    {ECONNRESET, 10054},
        {EPIPE, 10054},           {ENOBUFS, 10055},         {ENOMEM, 10055},
        {EISCONN, 10056},         {ENOTCONN, 10057},        {ESHUTDOWN, 10058},
        {ETOOMANYREFS, 10059},    {ETIMEDOUT, 10060},       {ECONNREFUSED, 10061},
        {ELOOP, 10062},           {ENAMETOOLONG, 10063},    {EHOSTDOWN, 10064},
        {EHOSTUNREACH, 10065}};
    for (const auto& [posix, winsock] : winsockNumbers) {
        if (posix == posixErrno)
            return winsock;
    }
    return 10107; // WSASYSCALLFAILURE: no closer Windows number
}

int ClientSocket::nativeConnect(const Endpoint& endpoint)
{
    const int fd = ::socket(endpoint.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw noSocketFailure(winsockError(errno));
    ::setsockopt(fd, IPPROTO_TCP, TCP_SYNCNT, &synRetries, sizeof synRetries);
    // Each line we send is one short write the router waits for, and an SSH handshake is a
    // string of them: Nagle's algorithm would only hold them back for the peer's delayed ACK.
    const int noDelay = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    fd_ = fd;
    const int rc =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&endpoint.address), endpoint.length);
    // EINTR leaves the attempt running in the background, just like EINPROGRESS.
    if (rc == 0 || errno == EINPROGRESS || errno == EINTR)
        return 0;
    return winsockError(errno);
}

int ClientSocket::nativeConnectError()
{
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(int(fd_), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    return error ? winsockError(error) : 0;
}

qsizetype ClientSocket::nativeReceive(char* to, qsizetype size, int& error)
{
    return untilNotInterrupted([&] { return ::recv(int(fd_), to, size_t(size), 0); }, error);
}

qsizetype ClientSocket::nativeSend(const char* from, qsizetype size, int& error)
{
    return untilNotInterrupted([&] { return ::send(int(fd_), from, size_t(size), MSG_NOSIGNAL); },
                               error);
}

void ClientSocket::nativeClose()
{
    // One last try for what the kernel had no room for; the close then sends it gracefully.
    if (!unsent_.isEmpty())
        (void)::send(int(fd_), unsent_.constData(), size_t(unsent_.size()),
                     MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(int(fd_));
}

quint64 ClientSocket::descriptorIdentity(qintptr fd)
{
    struct stat st {};
    return ::fstat(int(fd), &st) == 0 && S_ISSOCK(st.st_mode) ? quint64(st.st_ino) : 0;
}

void ClientSocket::closeTaken(qintptr fd, quint64 identity)
{
    if (fd >= 0 && identity != 0 && descriptorIdentity(fd) == identity)
        ::close(int(fd));
}
