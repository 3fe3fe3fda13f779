// The peer's end seen by poll: Linux says POLLRDHUP even while data is still queued.
#include "platform/SocketPeer.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

#ifndef POLLRDHUP
#define POLLRDHUP 0
#endif

bool peerHasHungUp(qintptr fd)
{
    if (fd < 0)
        return true;
    pollfd p{int(fd), short(POLLIN | POLLRDHUP), 0};
    if (::poll(&p, 1, 0) <= 0)
        return false;
    if (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))
        return true;
    // Without POLLRDHUP: nothing waiting but the end reads as 0 bytes.
    char byte = 0;
    const ssize_t n = ::recv(int(fd), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}
