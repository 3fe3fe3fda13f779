// Parsing and checking the simulator's listen address.
#include "tools/router-sim/ListenAddress.h"

bool isLoopbackAddress(const QHostAddress& address)
{
    if (address.protocol() == QAbstractSocket::IPv4Protocol)
        return (address.toIPv4Address() >> 24) == 127;
    return address.protocol() == QAbstractSocket::IPv6Protocol &&
           address.isEqual(QHostAddress::LocalHostIPv6, QHostAddress::StrictConversion);
}

namespace {
ListenAddress refuse(const QString& text, const QString& why)
{
    return {{}, 0, QStringLiteral("refusing --listen %1: %2").arg(text, why)};
}

// Splits "host:port", "[v6]:port", "[v6]", a bare v6 literal or a bare v4 literal.
bool splitHostPort(const QString& text, QString& host, QString& port)
{
    if (text.startsWith('[')) {
        const qsizetype close = text.indexOf(']');
        if (close < 0)
            return false;
        host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(':'))
            return false;
        port = rest.mid(1);
        return true;
    }
    if (text.count(':') > 1) {
        host = text;
        return true;
    }
    const qsizetype colon = text.indexOf(':');
    host = colon < 0 ? text : text.left(colon);
    port = colon < 0 ? QString() : text.mid(colon + 1);
    return true;
}
} // namespace

ListenAddress parseListenAddress(const QString& text, quint16 defaultPort)
{
    QString host;
    QString portText;
    if (!splitHostPort(text, host, portText))
        return refuse(text, QStringLiteral("not ADDR:PORT"));
    QHostAddress address;
    if (!address.setAddress(host))
        return refuse(text, QStringLiteral("not an address literal (names are not looked up)"));
    if (!isLoopbackAddress(address))
        return refuse(text, QStringLiteral("only 127.0.0.0/8 and ::1 are allowed"));
    quint16 port = defaultPort;
    if (!portText.isEmpty()) {
        bool ok = false;
        const uint value = portText.toUInt(&ok);
        if (!ok || value > 65535)
            return refuse(text, QStringLiteral("bad port"));
        port = quint16(value);
    }
    return {address, port, {}};
}

QString listenText(const QHostAddress& address, quint16 port)
{
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? '[' + address.toString() + ']'
                             : address.toString();
    return host + ':' + QString::number(port);
}
