// The test client's waits.
#include "SimClient.h"

#include "TestSupport.h"

#include <QCoreApplication>

// Gives the tests a socket client whose waits run the event loop, without which no bytes would
// arrive. Input collects in received_, and waitFor searches it from consumed_ and moves that past
// each match, so repeated waits for one prompt find successive prompts.
bool waitUntil(const std::function<bool()>& condition, int boundMs)
{
    return runEventsUntil(condition, boundMs);
}

bool SimClient::connectTo(quint16 port)
{
    QObject::connect(&socket_, &QTcpSocket::readyRead, [this] {
        received_ += socket_.readAll();
        ++reads_;
    });
    // A router that hangs up at once may have done so before the wait looks.
    bool connected = false;
    QObject::connect(&socket_, &QTcpSocket::connected, [&connected] { connected = true; });
    socket_.connectToHost(QHostAddress::LocalHost, port);
    const bool ok = waitUntil([&connected] { return connected; });
    // The handler refers to a local variable, so it has to go before the function returns.
    QObject::disconnect(&socket_, &QTcpSocket::connected, nullptr, nullptr);
    return ok;
}

void SimClient::send(const QByteArray& bytes)
{
    socket_.write(bytes);
    socket_.flush();
}

bool SimClient::waitFor(const QByteArray& text)
{
    qsizetype at = -1;
    const bool found = waitUntil([&] { return (at = received_.indexOf(text, consumed_)) >= 0; });
    // A failed wait leaves consumed_ where it was.
    if (found)
        consumed_ = at + text.size();
    return found;
}

bool SimClient::waitForDisconnect()
{
    return waitUntil([this] { return socket_.state() == QAbstractSocket::UnconnectedState; });
}
