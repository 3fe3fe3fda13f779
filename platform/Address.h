// The router address as typed, turned into a socket address without ever looking up a name.
#pragma once

#include "platform/NativeSocket.h"

#include <QString>
#include <optional>

struct Endpoint {
    sockaddr_storage address{};
    socklen_t length = 0;
    int family() const { return address.ss_family; }
    quint16 port() const;
};

// Accepts "192.0.2.1", "192.0.2.1:2323", "::1", "fe80::1", "[::1]" and "[::1]:2323"; blanks
// around the text are ignored. A bare IPv6 literal never carries a port ("::1:23" is the
// address ::1:23), so the port is defaultPort unless the text names one (1 to 65535). Host
// names, partial dotted forms ("1.2.3"), octets above 255 and scoped IPv6 ("%eth0") give nothing.
std::optional<Endpoint> parseAddress(const QString& text, quint16 defaultPort);
