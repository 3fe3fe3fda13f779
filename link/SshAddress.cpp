// ssh:// addresses: the user and a literal host; the host part goes to the telnet address parser.
#include "link/SshAddress.h"

namespace {
constexpr char scheme[] = "ssh://";

bool userCharacter(char c)
{
    return c > 0x20 && c < 0x7f && c != '@' && c != ':' && c != '/';
}

QByteArray canonicalHost(const Endpoint& endpoint)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (endpoint.family() == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&endpoint.address)->sin_addr, text,
                  sizeof text);
    else
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&endpoint.address)->sin6_addr,
                  text, sizeof text);
    return QByteArray(text);
}
} // namespace

QByteArray SshAddress::knownHostsName() const
{
    if (port == 22)
        return host;
    return '[' + host + "]:" + QByteArray::number(port);
}

QString SshAddress::socketAddress() const
{
    const QString literal = QString::fromLatin1(host);
    if (endpoint.family() == AF_INET6)
        return '[' + literal + "]:" + QString::number(port);
    return literal + ':' + QString::number(port);
}

bool isSshAddress(const QString& text)
{
    return text.trimmed().startsWith(QLatin1String(scheme), Qt::CaseInsensitive);
}

std::optional<SshAddress> parseSshAddress(const QString& text)
{
    if (!isSshAddress(text))
        return std::nullopt;
    const QString rest = text.trimmed().mid(int(sizeof scheme) - 1);
    const qsizetype at = rest.indexOf('@');
    if (at <= 0)
        return std::nullopt;
    const QByteArray user = rest.left(at).toLatin1();
    for (char c : user) {
        if (!userCharacter(c))
            return std::nullopt;
    }
    if (QString::fromLatin1(user) != rest.left(at))
        return std::nullopt; // beyond Latin-1: toLatin1 replaced something
    // Only a bracketed IPv6 literal may hold colons: a bare one cannot be told from its port.
    const QString host = rest.mid(at + 1);
    if (host.isEmpty() || host.contains('@') || host.contains('/') ||
        (!host.startsWith('[') && host.count(':') > 1))
        return std::nullopt;
    const auto endpoint = parseAddress(host, 22);
    if (!endpoint)
        return std::nullopt;
    SshAddress address;
    address.user = user;
    address.endpoint = *endpoint;
    address.port = endpoint->port();
    address.host = canonicalHost(*endpoint);
    return address;
}
