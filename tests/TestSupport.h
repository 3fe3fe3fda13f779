// Helpers every kind of test shares: a bounded wait on the event loop, whole-file reads and a
// private home folder.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QList>
#include <QString>
#include <functional>

// Runs the event loop until done() holds or limitMs have passed; false on the latter. A bound
// on waiting for events, never a timing assertion.
inline bool runEventsUntil(const std::function<bool()>& done, int limitMs)
{
    QDeadlineTimer deadline(limitMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return done();
}

// The whole file, or nothing when it cannot be read.
inline QByteArray readFileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Settings keys and the per-user key of the program under test stay inside folder.
inline void useHomeFolder(const QString& folder)
{
    qputenv("HOME", QFile::encodeName(folder));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder + QStringLiteral("/config")));
}

// A log whose lines hold every byte value but the line ends CR and LF, and telnet command
// sequences as a log may hold them by chance: a doubled 255, WILL, DONT, a subnegotiation.
inline QList<QByteArray> everyByteLog()
{
    QByteArray all;
    for (int b = 0; b <= 255; ++b) {
        if (b != '\r' && b != '\n')
            all += char(b);
    }
    return {QByteArray("2026/12/20 03:10:00: ") + all.left(127),
            QByteArray("2026/12/20 03:10:01: ") + all.mid(127),
            QByteArray("2026/12/20 03:10:02: a") + QByteArray::fromHex("FFFF") + "b" +
                QByteArray::fromHex("FFFB01") + "c" + QByteArray::fromHex("FFFE01") + "d" +
                QByteArray::fromHex("FFFA1801FFF0") + "e",
            QByteArray("2026/12/20 03:10:03: the end")};
}
