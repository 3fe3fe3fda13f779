// Connection, data and failure of the router link, each notification an event of its own.
#include "platform/ClientSocket.h"

#include "platform/Address.h"
#include "platform/Failure.h"
#include "platform/Guard.h"

#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace
{
// One readable event takes at most this much, so that a router streaming faster than the
// program drains cannot grow the buffer without bound; the rest comes with the next event.
constexpr qsizetype MaxReadPerEvent = 1 << 20;

// Linux doubles the SYN retransmission gap from 1 s: five retries give up after 63 s. The own
// deadline (60 s) normally ends the attempt first; this only keeps the kernel from trying on.
constexpr int SynRetries = 5;

QString asyncMessage(int code)
{
    return QStringLiteral("Asynchronous socket error %1").arg(code);
}
} // namespace

int winsockError(int posixErrno)
{
    // Winsock numbers are 10000 plus the BSD errno, which Linux numbers differently. A send
    // after the peer reset the connection is EPIPE here and WSAECONNRESET on Windows.
    static constexpr std::pair<int, int> Numbers[] = {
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
    for (const auto& [posix, winsock] : Numbers) {
        if (posix == posixErrno)
            return winsock;
    }
    return 10107; // WSASYSCALLFAILURE: no closer Windows number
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
            deliverFailure(ETIMEDOUT);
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
    const int fd = ::socket(endpoint.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw Failure(
            QStringLiteral("ソケットを作成できません (Socket error %1)").arg(winsockError(errno)));
    ::setsockopt(fd, IPPROTO_TCP, TCP_SYNCNT, &SynRetries, sizeof SynRetries);
    fd_ = fd;
    const int rc =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&endpoint.address), endpoint.length);
    // EINTR leaves the attempt running in the background, just like EINPROGRESS.
    if (rc == 0 || errno == EINPROGRESS || errno == EINTR) {
        phase_ = Phase::Connecting;
        readNotifier_.setSocket(fd);
        writeNotifier_.setSocket(fd);
        writeNotifier_.setEnabled(true);
        deadline_.start(connectTimeoutMs_);
        return;
    }
    const int error = errno;
    release();
    // The program expects a refusal always as a later notification, never out of the open.
    if (error == ECONNREFUSED || error == ETIMEDOUT) {
        post(&ClientSocket::deliverFailure, error);
        return;
    }
    if (onDisconnect)
        onDisconnect();
    throw Failure(QStringLiteral("Socket error %1 on connect").arg(winsockError(error)));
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
    // Drops a data, disconnection or failure event already posted for this connection.
    const quint64 closing = ++generation_;
    readNotifier_.setEnabled(false);
    writeNotifier_.setEnabled(false);
    struct ReleaseAfter {
        ClientSocket* socket;
        quint64 generation;
        ~ReleaseAfter()
        {
            // Unless the handler already opened a new connection.
            if (socket->generation_ == generation)
                socket->release();
        }
    } releaseAfter{this, closing};
    if (onDisconnect)
        onDisconnect();
}

void ClientSocket::release()
{
    ++generation_;
    deadline_.stop();
    readNotifier_.setEnabled(false);
    writeNotifier_.setEnabled(false);
    if (fd_ >= 0) {
        // One last try for what the kernel had no room for; the close then sends it gracefully.
        if (!unsent_.isEmpty())
            (void)::send(fd_, unsent_.constData(), size_t(unsent_.size()),
                         MSG_NOSIGNAL | MSG_DONTWAIT);
        ::close(fd_);
    }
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
    while (got < MaxReadPerEvent) {
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n > 0) {
            received_.append(chunk, qsizetype(n));
            got += n;
        } else if (n == 0) {
            ended = true;
            break;
        } else if (errno != EINTR) {
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                error = errno;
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
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    if (error) {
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
        const ssize_t n = ::send(fd_, unsent_.constData(), size_t(unsent_.size()), MSG_NOSIGNAL);
        if (n >= 0) {
            unsent_.remove(0, qsizetype(n));
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            writeNotifier_.setEnabled(true);
            return 0;
        } else if (errno != EINTR) {
            return errno;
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

void ClientSocket::deliverFailure(int posixErrno)
{
    // The failed link is gone before the handler runs: no disconnection follows a failure.
    release();
    guarded([this, posixErrno] {
        int code = winsockError(posixErrno);
        if (onError)
            onError(code);
        // A handler that clears the code has dealt with the failure itself.
        if (code != 0)
            throw Failure(asyncMessage(code));
    });
}

void ClientSocket::failInsideCall(int posixErrno, const char* operation)
{
    const int original = winsockError(posixErrno);
    int code = original;
    try {
        if (onError)
            onError(code);
    } catch (...) {
        release();
        throw;
    }
    close();
    throw Failure(
        QStringLiteral("Socket error %1 on %2").arg(original).arg(QLatin1String(operation)));
}
