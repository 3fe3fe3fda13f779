// Both links' notifications through one seam; the address decides which link the calls reach.
#include "link/RouterLink.h"

#include "link/SshAddress.h"
#include "platform/Failure.h"

RouterLink::RouterLink(QObject* parent) : QObject(parent)
{
    forward(telnet_);
    forward(ssh_);
    ssh_.onTrace = [this](const QString& line) {
        if (onTrace)
            onTrace(line);
    };
    ssh_.onRefused = [this](LoginRefusal refusal, const QString& detail) {
        if (!onRefused)
            throw Failure(ShellConsole::messageOf(refusal, detail));
        onRefused(refusal, detail);
    };
    ssh_.askHostKey = [this](const HostKeyQuestion& question) {
        return askHostKey ? askHostKey(question) : HostKeyAnswer::NotAsked;
    };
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
}

void RouterLink::setAddress(const QString& address)
{
    sshActive_ = isSshAddress(address);
    active().setAddress(address);
}

ConsoleProtocol& RouterLink::console()
{
    return sshActive_ ? ssh_.console() : telnetConsole_;
}
