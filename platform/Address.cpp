// Literal IPv4/IPv6 addresses with an optional port; inet_pton does the strict part.
#include "platform/Address.h"

#include <cstring>

namespace {
// Parses typed text into a socket address, choosing the family by the text's shape. parseAddress
// trims and checks the characters, then takes a leading bracket or at least two colons as IPv6 and
// the rest as IPv4. Ports written in the text go through parsePort, and each accepted form ends in
// makeEndpoint, where inet_pton judges the literal. A refusal at any step comes back as an empty
// optional, so callers never see a half-filled Endpoint.
std::optional<quint16> parsePort(const QByteArray& digits)
{
    // Five digits keep the sum at 99999 or less, so it cannot overflow; leading zeros count, so
    // "00080" is 80 but "000080" is refused.
    if (digits.isEmpty() || digits.size() > 5)
        return std::nullopt;
    uint value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + uint(c - '0');
    }
    if (value == 0 || value > 65535)
        return std::nullopt;
    return quint16(value);
}

// The literal of one family (AF_INET or AF_INET6) as a socket address with the port.
std::optional<Endpoint> makeEndpoint(int family, const QByteArray& host, quint16 port)
{
    Endpoint e;
    void* address = nullptr;
    if (family == AF_INET) {
        auto* sin = reinterpret_cast<sockaddr_in*>(&e.address);
        sin->sin_port = htons(port);
        address = &sin->sin_addr;
        e.length = sizeof(sockaddr_in);
    } else {
        auto* sin6 = reinterpret_cast<sockaddr_in6*>(&e.address);
        sin6->sin6_port = htons(port);
        address = &sin6->sin6_addr;
        e.length = sizeof(sockaddr_in6);
    }
    if (inet_pton(family, host.constData(), address) != 1)
        return std::nullopt;
    e.address.ss_family = decltype(e.address.ss_family)(family);
    return e;
}

// "[literal]" or "[literal]:port".
std::optional<Endpoint> parseBracketed(const QByteArray& text, quint16 defaultPort)
{
    const qsizetype close = text.indexOf(']');
    if (close < 0)
        return std::nullopt;
    const QByteArray rest = text.mid(close + 1);
    quint16 port = defaultPort;
    if (!rest.isEmpty()) {
        if (!rest.startsWith(':'))
            return std::nullopt;
        const auto named = parsePort(rest.mid(1));
        if (!named)
            return std::nullopt;
        port = *named;
    }
    // In "[::1]:23" close is 4, so mid(1, 3) yields "::1"; "[]" yields an empty host, which
    // inet_pton refuses.
    return makeEndpoint(AF_INET6, text.mid(1, close - 1), port);
}

bool plainAscii(const QString& text)
{
    for (QChar c : text) {
        // The lower bound also shuts out NUL, where inet_pton would stop reading and judge only
        // the text before it.
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f)
            return false;
    }
    return true;
}
} // namespace

quint16 Endpoint::port() const
{
    if (family() == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    if (family() == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    // A default-constructed Endpoint has family 0 and ends here.
    return 0;
}

std::optional<Endpoint> parseAddress(const QString& text, quint16 defaultPort)
{
    // A pasted address often brings a blank along; inner blanks and anything beyond ASCII
    // (full-width digits) are refused rather than guessed at.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || !plainAscii(trimmed))
        return std::nullopt;
    const QByteArray ascii = trimmed.toLatin1();
    if (ascii.startsWith('['))
        return parseBracketed(ascii, defaultPort);
    const qsizetype colons = ascii.count(':');
    if (colons >= 2)
        return makeEndpoint(AF_INET6, ascii, defaultPort);
    if (colons == 1) {
        const qsizetype at = ascii.indexOf(':');
        const auto port = parsePort(ascii.mid(at + 1));
        if (!port)
            return std::nullopt;
        return makeEndpoint(AF_INET, ascii.left(at), *port);
    }
    return makeEndpoint(AF_INET, ascii, defaultPort);
}
