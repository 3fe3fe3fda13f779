// The peer's end seen by WSAPoll and a peek that takes nothing.
#include "platform/SocketPeer.h"

#include "platform/NativeSocket.h"

bool peerHasHungUp(qintptr fd)
{
    const SOCKET s = SOCKET(fd);
    if (s == INVALID_SOCKET)
        return true;
    WSAPOLLFD p{s, POLLRDNORM, 0};
    if (WSAPoll(&p, 1, 0) <= 0)
        return false;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
        return true;
    // The socket is non-blocking: a peek waits for nothing and 0 bytes is the end.
    char byte = 0;
    const int n = ::recv(s, &byte, 1, MSG_PEEK);
    return n == 0 || (n == SOCKET_ERROR && WSAGetLastError() != WSAEWOULDBLOCK);
}
