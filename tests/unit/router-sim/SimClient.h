// A plain telnet client for the simulator tests: bounded waits on the event loop, no sleeps.
#pragma once

#include <QByteArray>
#include <QTcpSocket>

#include <functional>

// Runs the event loop until the condition holds or a generous bound passes; false on the bound.
bool waitUntil(const std::function<bool()>& condition, int boundMs = 10000);

class SimClient {
public:
    bool connectTo(quint16 port);
    void send(const QByteArray& bytes);
    // Waits until the text has arrived after what the earlier waits consumed, and consumes it.
    bool waitFor(const QByteArray& text);
    bool waitForDisconnect();
    QByteArray received() const { return received_; }
    int reads() const { return reads_; }
    QTcpSocket& socket() { return socket_; }

private:
    QTcpSocket socket_;
    QByteArray received_;
    qsizetype consumed_ = 0;
    int reads_ = 0;
};
