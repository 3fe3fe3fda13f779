// The message kinds and the stamp formatting behind LogLineGenerator.
#include "tools/router-sim/LogGenerator.h"

#include <QTimeZone>

#include <cstdio>

QDateTime defaultLogStart()
{
    return QDateTime(QDate(2026, 12, 1), QTime(10, 0, 0), QTimeZone::utc());
}

std::optional<QDateTime> logLineTime(const QByteArray& line)
{
    if (line.size() < 19)
        return std::nullopt;
    QDateTime t = QDateTime::fromString(QString::fromLatin1(line.left(19)), "yyyy/MM/dd HH:mm:ss");
    if (!t.isValid())
        return std::nullopt;
    t.setTimeZone(QTimeZone::utc());
    return t;
}

LogLineGenerator::LogLineGenerator(quint32 seed, const QDateTime& start)
    : rng_(seed), secs_(start.toSecsSinceEpoch()), inspectNumber_(100000 + seed % 1000)
{}

QByteArray LogLineGenerator::next()
{
    secs_ += 1 + below(90);
    return stamp(secs_) + ": " + message(secs_);
}

QByteArray LogLineGenerator::stamp(qint64 secs) const
{
    // Formatting by hand: QDateTime::toString costs more than the rest of a line together,
    // which matters when a log of a gigabyte is streamed.
    const QDateTime t = QDateTime::fromSecsSinceEpoch(secs, QTimeZone::utc());
    const QDate d = t.date();
    const QTime h = t.time();
    char buf[32];
    const int n = std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", d.year(),
                                d.month(), d.day(), h.hour(), h.minute(), h.second());
    return QByteArray(buf, n);
}

QByteArray LogLineGenerator::message(qint64 secs)
{
    const quint32 kind = below(100);
    if (kind < 40)
        return inspect(secs);
    if (kind < 70)
        return rejected();
    if (kind < 80)
        return dhcp();
    if (kind < 90)
        return pp();
    return login();
}

QByteArray LogLineGenerator::outsider()
{
    return "203.0.113." + QByteArray::number(1 + below(254));
}

// Every draw from the generator is a statement of its own: the order in which the operands of
// one expression are evaluated is the compiler's choice, and the lines must not depend on it.
QByteArray LogLineGenerator::inspect(qint64 secs)
{
    static const char* const ports[] = {"80", "443", "25", "110", "53"};
    const QByteArray proto = below(4) == 0 ? "UDP" : "TCP";
    const QByteArray from = outsider();
    const quint32 fromPort = 1024 + below(60000);
    const char* toPort = ports[below(5)];
    const QByteArray opened = stamp(secs - below(30));
    return "[INSPECT] LAN2[in][" + QByteArray::number(inspectNumber_++) + "] " + proto + " " +
           from + ":" + QByteArray::number(fromPort) + " > 198.51.100.2:" + toPort + " (" + opened +
           ")";
}

QByteArray LogLineGenerator::rejected()
{
    static const char* const ports[] = {"135", "137", "139", "445", "1433", "3389"};
    if (below(3) == 0) {
        const quint32 host = 2 + below(50);
        const QByteArray to = outsider();
        return "LAN1 Rejected at OUT(2010) filter UDP 192.0.2." + QByteArray::number(host) +
               ":137 > " + to + ":137";
    }
    const QByteArray from = outsider();
    const quint32 fromPort = 1024 + below(60000);
    const char* toPort = ports[below(6)];
    return "LAN2 Rejected at IN(1011) filter TCP " + from + ":" + QByteArray::number(fromPort) +
           " > 198.51.100.2:" + toPort;
}

QByteArray LogLineGenerator::dhcp()
{
    const quint32 host = 2 + below(50);
    quint32 octets[3];
    for (quint32& octet : octets)
        octet = below(256);
    char mac[24];
    std::snprintf(mac, sizeof mac, "00:a0:de:%02x:%02x:%02x", octets[0], octets[1], octets[2]);
    return "[DHCPD] LAN1 Allocates 192.0.2." + QByteArray::number(host) + ": " + mac;
}

QByteArray LogLineGenerator::pp()
{
    static const char* const texts[] = {"PP[01] Connected", "PP[01] Disconnected",
                                        "PP[01] PPPoE Connect", "PP[01] IPCP finished"};
    return texts[below(4)];
}

QByteArray LogLineGenerator::login()
{
    const QByteArray from = "192.0.2." + QByteArray::number(2 + below(50));
    return below(2) == 0 ? "Logined from TELNET: " + from : "Logout from TELNET: " + from;
}

QList<QByteArray> generateLogLines(int count, const QDateTime& start, quint32 seed)
{
    LogLineGenerator generator(seed, start);
    QList<QByteArray> lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i)
        lines << generator.next();
    return lines;
}

QList<QByteArray> continueLogLines(const QList<QByteArray>& log, int count, quint32 seed)
{
    for (auto it = log.crbegin(); it != log.crend(); ++it) {
        if (const auto t = logLineTime(*it))
            return generateLogLines(count, *t, seed);
    }
    return generateLogLines(count, defaultLogStart(), seed);
}
