// Accepting connections and keeping the latest session's record.
#include "tools/router-sim/RouterSim.h"

#include "tools/router-sim/ListenAddress.h"
#include "tools/router-sim/LogGenerator.h"
#include "tools/router-sim/RouterSession.h"
#include "tools/router-sim/SshGateway.h"

#include <QTcpSocket>

RouterSim::RouterSim(QObject* parent) : QObject(parent), latest_(std::make_shared<SessionRecord>())
{
    connect(&server_, &QTcpServer::newConnection, this, &RouterSim::onNewConnection);
}

// The sessions go first, while the members their end reaches are still there.
RouterSim::~RouterSim()
{
    gateway_.reset();
    for (RouterSession* session : findChildren<RouterSession*>(Qt::FindDirectChildrenOnly)) {
        session->disconnect(this);
        delete session;
    }
}

bool RouterSim::listen(const QHostAddress& address, quint16 port)
{
    if (!isLoopbackAddress(address)) {
        error_ = QStringLiteral("not a loopback address: %1").arg(address.toString());
        return false;
    }
    if (!server_.listen(address, port)) {
        error_ = server_.errorString();
        return false;
    }
    return true;
}

bool RouterSim::listenSsh(const QString& hostKeyPath, const QHostAddress& address, quint16 port)
{
    if (!isLoopbackAddress(address)) {
        error_ = QStringLiteral("not a loopback address: %1").arg(address.toString());
        return false;
    }
    if (!ensureHostKey(hostKeyPath, error_) || !server_.listen(QHostAddress::LocalHost, 0)) {
        if (error_.isEmpty())
            error_ = server_.errorString();
        return false;
    }
    options_.consoleOnly = true;
    gateway_ = std::make_unique<SshGateway>(
        hostKeyPath, [this] { return options_.password; }, server_.serverPort(),
        [this] { return options_.sshOnlcr; }, [this] { return options_.sshQuirks; });
    if (!gateway_->listen(address, port)) {
        error_ = gateway_->errorString();
        return false;
    }
    return true;
}

quint16 RouterSim::port() const
{
    return gateway_ ? gateway_->serverPort() : server_.serverPort();
}

int RouterSim::sshLoginAttempts() const
{
    return gateway_ ? gateway_->loginAttempts() : 0;
}

void RouterSim::onNewConnection()
{
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        latest_ = std::make_shared<SessionRecord>();
        auto* session = new RouterSession(socket, options_, latest_, this);
        latestSession_ = session;
        ++started_;
        connect(session, &RouterSession::lineReceived, this, &RouterSim::lineReceived);
        connect(session, &RouterSession::pieceSent, this, &RouterSim::pieceSent);
        connect(session, &RouterSession::ended, this, [this, session] { onSessionEnded(session); });
        emit sessionStarted();
        session->start();
    }
}

void RouterSim::onSessionEnded(RouterSession* session)
{
    session->deleteLater();
    if (options_.addLinesPerSession > 0)
        options_.logLines +=
            continueLogLines(options_.logLines, options_.addLinesPerSession, quint32(ended_ + 2));
    ++ended_;
    emit sessionEnded();
}

QByteArray RouterSim::receivedBytes() const
{
    return latest_->received;
}

QList<QByteArray> RouterSim::receivedLines() const
{
    return latest_->lines;
}

QList<QByteArray> RouterSim::telnetCommands() const
{
    return latest_->commands;
}

QByteArray RouterSim::optionReply() const
{
    return latest_->optionReply;
}

QByteArray RouterSim::sentBytes() const
{
    return latest_->sent;
}

qint64 RouterSim::sentTotal() const
{
    return latest_->sentTotal;
}

bool RouterSim::outputPending() const
{
    return latestSession_ && latestSession_->outputPending();
}
