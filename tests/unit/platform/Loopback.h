// Loopback listeners and peers made from plain sockets, and a bounded event-loop wait.
#pragma once

#include "TestSupport.h"

#include <QByteArray>
#include <QCoreApplication>
#include <arpa/inet.h>
#include <cerrno>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

// Runs the event loop until done() holds or five seconds have passed; false on the latter.
inline bool spinUntil(const std::function<bool()>& done, int limitMs = 5000)
{
    return runEventsUntil(done, limitMs);
}

// Lets every event posted so far run: a queued marker is delivered after them.
inline void drainPosted()
{
    bool reached = false;
    QObject marker;
    QMetaObject::invokeMethod(
        &marker, [&] { reached = true; }, Qt::QueuedConnection);
    spinUntil([&] { return reached; });
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    void reset()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// The router's side of one connection.
class Peer {
public:
    explicit Peer(Fd fd) : fd_(std::move(fd)) {}
    bool valid() const { return fd_.get() >= 0; }
    void sendAll(const QByteArray& bytes)
    {
        qsizetype at = 0;
        while (at < bytes.size()) {
            const ssize_t n = ::send(fd_.get(), bytes.constData() + at, bytes.size() - at, 0);
            if (n <= 0)
                return;
            at += n;
        }
    }
    // Whatever has arrived, without waiting.
    QByteArray takeAvailable()
    {
        QByteArray got;
        char chunk[65536];
        ssize_t n;
        while ((n = ::recv(fd_.get(), chunk, sizeof chunk, MSG_DONTWAIT)) > 0)
            got.append(chunk, n);
        return got;
    }
    void closeNow() { fd_.reset(); }
    // Closing with a zero linger sends RST instead of FIN.
    void resetNow()
    {
        linger hard{1, 0};
        ::setsockopt(fd_.get(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        fd_.reset();
    }

private:
    Fd fd_;
};

// A socket bound to an ephemeral loopback port; listening unless backlog is negative, in which
// case connections to it are refused.
class LoopbackPort {
public:
    LoopbackPort(int family, int backlog)
    {
        Fd fd(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_storage address{};
        socklen_t length = 0;
        if (family == AF_INET6) {
            auto* six = reinterpret_cast<sockaddr_in6*>(&address);
            six->sin6_family = AF_INET6;
            six->sin6_addr = in6addr_loopback;
            length = sizeof *six;
        } else {
            auto* four = reinterpret_cast<sockaddr_in*>(&address);
            four->sin_family = AF_INET;
            four->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof *four;
        }
        auto* any = reinterpret_cast<sockaddr*>(&address);
        if (fd.get() < 0 || ::bind(fd.get(), any, length) != 0)
            return;
        if (backlog >= 0 && ::listen(fd.get(), backlog) != 0)
            return;
        ::getsockname(fd.get(), any, &length);
        port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(any)->sin6_port
                                         : reinterpret_cast<sockaddr_in*>(any)->sin_port);
        fd_ = std::move(fd);
    }
    bool valid() const { return fd_.get() >= 0; }
    quint16 port() const { return port_; }
    // A connection the kernel has already completed; call it once the client saw it connect.
    Peer accept() { return Peer(Fd(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC))); }

private:
    Fd fd_;
    quint16 port_ = 0;
};

// A plain blocking connection to 127.0.0.1:port, used to fill a listener's accept queue.
inline Fd connectLoopback(quint16 port)
{
    Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
        fd.reset();
    return fd;
}
