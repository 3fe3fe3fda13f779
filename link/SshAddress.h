// The router's SSH address as typed, ssh://user@host[:port], taken apart without looking up a name.
#pragma once

#include "platform/Address.h"

#include <QByteArray>
#include <QString>
#include <optional>

struct SshAddress {
    QByteArray user;
    // The literal in its canonical form, without brackets ("192.0.2.1", "::1").
    QByteArray host;
    quint16 port = 22;
    Endpoint endpoint;

    // The host as known_hosts names it: "host" on port 22, "[host]:port" on any other.
    QByteArray knownHostsName() const;
    // The address for the TCP connection: "host:port" or "[host]:port".
    QString socketAddress() const;
};

// Whether the text asks for SSH at all: it starts with "ssh://" (in any letter case) once the
// blanks around it are gone. Every other text is a telnet address, as it always was.
bool isSshAddress(const QString& text);

// "ssh://user@192.0.2.1", "ssh://user@192.0.2.1:2222", "ssh://user@[::1]" and
// "ssh://user@[::1]:2222". The user is one or more printable ASCII characters without '@', ':',
// '/' or blanks (a password in the address is refused, never used); the host an IPv4 literal or
// an IPv6 literal in brackets; the port 1 to 65535. Anything else, names included, gives nothing.
std::optional<SshAddress> parseSshAddress(const QString& text);
