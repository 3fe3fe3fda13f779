// The hang-up while the question is open: the first readable moment, then a look now and then.
#include "link/SshHostKeyWatch.h"

#include "platform/SocketPeer.h"

namespace {
// A server that sent bytes nobody reads yet keeps its socket readable: looked at this often.
constexpr int lookAgainMs = 250;
} // namespace

HostKeyWatch::HostKeyWatch(qintptr fd, QObject* parent)
    : QObject(parent), fd_(fd), readable_(fd, QSocketNotifier::Read)
{
    again_.setInterval(lookAgainMs);
    connect(&readable_, &QSocketNotifier::activated, this, [this] {
        // Readable stays readable until libssh reads: from here on the timer looks.
        readable_.setEnabled(false);
        again_.start();
        look();
    });
    connect(&again_, &QTimer::timeout, this, [this] { look(); });
}

bool HostKeyWatch::hasLeft()
{
    look();
    return left_;
}

void HostKeyWatch::look()
{
    if (left_ || !peerHasHungUp(fd_))
        return;
    left_ = true;
    readable_.setEnabled(false);
    again_.stop();
    emit left();
}
