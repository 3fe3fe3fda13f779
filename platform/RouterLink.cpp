// Both links' notifications through one seam; the address decides which link the calls reach.
#include "platform/RouterLink.h"

#include "platform/Failure.h"
#include "platform/SshAddress.h"

RouterLink::RouterLink(QObject* parent) : QObject(parent)
{
    forward(telnet_);
    forward(ssh_);
}

void RouterLink::forward(SocketApi& from)
{
    from.onConnect = [this] {
        if (onConnect)
            onConnect();
    };
    from.onRead = [this] {
        if (onRead)
            onRead();
    };
    from.onDisconnect = [this] {
        if (onDisconnect)
            onDisconnect();
    };
    from.onError = [this](int& errorCode) {
        if (onError)
            onError(errorCode);
    };
    from.onTrace = [this](const QString& line) {
        if (onTrace)
            onTrace(line);
    };
    from.onRefused = [this](LoginRefusal refusal, const QString& detail) {
        if (onRefused)
            onRefused(refusal, detail);
        else
            throw Failure(SshSocket::refusalMessage(refusal, detail));
    };
}

void RouterLink::setAddress(const QString& address)
{
    sshActive_ = isSshAddress(address);
    active().setAddress(address);
}
