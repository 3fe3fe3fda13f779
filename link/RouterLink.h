// The router link the window holds: telnet for every address as before, SSH for ssh:// ones.
#pragma once

#include "link/SshSocket.h"
#include "link/TelnetConsole.h"
#include "platform/ClientSocket.h"

#include <QObject>

// Chooses by the address set: an ssh:// text goes to the SSH link, anything else to the telnet
// link (the client socket and the telnet console) exactly as it always did. Both notify through
// this one seam.
class RouterLink : public QObject, public LinkApi {
    Q_OBJECT

public:
    explicit RouterLink(QObject* parent = nullptr);

    void setAddress(const QString& address) override;
    void setPort(quint16 port) override { active().setPort(port); }
    void open() override { active().open(); }
    QByteArray receiveAll() override { return active().receiveAll(); }
    void send(const QByteArray& bytes) override { active().send(bytes); }
    void close() override { active().close(); }
    ConsoleProtocol& console() override;
    void setPassword(const QByteArray& password) override { ssh_.setPassword(password); }
    void setSshAlgorithms(const SshAlgorithmLists& lists) override { ssh_.setSshAlgorithms(lists); }

    ClientSocket& telnet() { return telnet_; }
    SshSocket& ssh() { return ssh_; }

private:
    SocketApi& active() { return sshActive_ ? static_cast<SocketApi&>(ssh_) : telnet_; }
    void forward(SocketApi& from);

    ClientSocket telnet_;
    TelnetConsole telnetConsole_;
    SshSocket ssh_;
    bool sshActive_ = false;
};
