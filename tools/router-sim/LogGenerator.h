// Dated log lines in the style of an RTA50i's "show log", deterministic for a seed.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>

#include <optional>
#include <random>

// 2026/12/01 10:00:00 UTC: where generated logs begin unless told otherwise.
QDateTime defaultLogStart();

// The time stamp "YYYY/MM/DD hh:mm:ss" at the start of a line, if it has one.
std::optional<QDateTime> logLineTime(const QByteArray& line);

// One line after the other, each a few seconds after the one before. Addresses come from the
// documentation ranges only (192.0.2.x, 198.51.100.x, 203.0.113.x).
class LogLineGenerator {
public:
    LogLineGenerator(quint32 seed, const QDateTime& start);
    QByteArray next();

private:
    quint32 below(quint32 bound) { return rng_() % bound; }
    QByteArray stamp(qint64 secs) const;
    QByteArray message(qint64 secs);
    QByteArray inspect(qint64 secs);
    QByteArray rejected();
    QByteArray dhcp();
    QByteArray pp();
    QByteArray login();
    QByteArray outsider();

    std::mt19937 rng_;
    qint64 secs_; // seconds since the epoch, UTC
    quint32 inspectNumber_;
};

QList<QByteArray> generateLogLines(int count, const QDateTime& start = defaultLogStart(),
                                   quint32 seed = 1);

// New lines that carry on after the last dated line of a log (or from defaultLogStart()).
QList<QByteArray> continueLogLines(const QList<QByteArray>& log, int count, quint32 seed);
