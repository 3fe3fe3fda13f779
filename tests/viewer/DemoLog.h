// A Kelmora.txt as the demo's fetches leave it: the simulated router's log merged by the real
// merge, three fetches over two days, the last after the router's log was cleared.
#pragma once

#include "logfile/MergeLog.h"
#include "tools/router-sim/LogGenerator.h"
#include "trace/Trace.h"

#include <QFile>
#include <QString>

inline QByteArray fetchText(const QList<QByteArray>& lines)
{
    QByteArray text = "\r\n";
    for (const QByteArray& l : lines)
        text += l + "\r\n";
    return text + "> ";
}

inline void writeDemoLog(const QString& path)
{
    Trace trace;
    QList<QByteArray> log = generateLogLines(1800, defaultLogStart(), 7);
    MergeLog(fetchText(log), trace, path);
    log += continueLogLines(log, 900, 8);
    MergeLog(fetchText(log), trace, path);
    // The router restarted: its log begins again, the merge adds a separator before it.
    MergeLog(fetchText(generateLogLines(700, defaultLogStart().addDays(2), 9)), trace, path);
}

// The same with three lines of a router whose clock went back to 2000 after the 1200th line.
inline void writeDemoLogWithWrongDates(const QString& path)
{
    QFile::remove(path);
    writeDemoLog(path);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    QByteArray text = f.readAll();
    f.close();
    qsizetype at = 0;
    for (int i = 0; i < 1200; ++i)
        at = text.indexOf('\n', at) + 1;
    text.insert(at, "2000/01/01 00:00:03: PP[01] PPPoE Connect\r\n"
                    "2000/01/01 00:00:04: Logined from TELNET: 192.0.2.3\r\n"
                    "2000/01/01 00:01:00: PP[01] PPPoE Connect\r\n");
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(text);
}
