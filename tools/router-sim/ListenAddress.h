// "ADDR:PORT" for the simulator's --listen, loopback only.
#pragma once

#include <QHostAddress>
#include <QString>

struct ListenAddress {
    QHostAddress address;
    quint16 port = 0;
    QString error; // empty when the text was accepted
};

// 127.0.0.0/8 or ::1, and nothing else: the simulator must never be reachable from outside.
bool isLoopbackAddress(const QHostAddress& address);

// Accepts "127.0.0.1:2323", "[::1]:2323", or an address alone (port defaultPort). Literals
// only; no name is ever looked up.
ListenAddress parseListenAddress(const QString& text, quint16 defaultPort = 2323);

// "127.0.0.1:2323" or "[::1]:2323".
QString listenText(const QHostAddress& address, quint16 port);
