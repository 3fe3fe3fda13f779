// A Kelmora.txt as the demo's fetches leave it: the simulated router's log merged by the real
// merge, three fetches over two days, the last after the router's log was cleared.
#pragma once

#include "logfile/MergeLog.h"
#include "tools/router-sim/LogGenerator.h"
#include "trace/Trace.h"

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
