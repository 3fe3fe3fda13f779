// The simulator's SSH side: libssh's server in front of the console, each connection on a thread
// of its own that carries the shell channel's bytes to and from a console session on loopback.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>

#include "tools/router-sim/SshQuirks.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Makes an ed25519 host key at path (0600) unless a file is there; false with error otherwise.
bool ensureHostKey(const QString& path, QString& error);

class SshGateway : public QTcpServer {
    Q_OBJECT
public:
    // Connections are carried to the console listening on 127.0.0.1:consolePort; the password
    // each must give is the one password() returns when it arrives, and its terminal maps LF to
    // CR LF when onlcr() says so then; quirks() says then how else it departs from a router.
    SshGateway(QString hostKeyPath, std::function<QByteArray()> password, quint16 consolePort,
               std::function<bool()> onlcr = {}, std::function<SshQuirks()> quirks = {},
               QObject* parent = nullptr);
    ~SshGateway() override;
    // Logins tried (password requests) in all connections so far.
    int loginAttempts() const { return shared_->logins.load(); }

    struct Shared {
        std::atomic<bool> stopping{false};
        std::atomic<int> logins{0};
        std::mutex mutex;
        std::vector<int> descriptors; // the open client connections, woken at the end
    };

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QString hostKeyPath_;
    std::function<QByteArray()> password_;
    std::function<bool()> onlcr_;
    std::function<SshQuirks()> quirks_;
    quint16 consolePort_;
    std::shared_ptr<Shared> shared_;
    std::vector<std::thread> threads_;
};
