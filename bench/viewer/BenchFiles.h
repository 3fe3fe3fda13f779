// What the viewer's benchmarks share: the generated log, a timed process, medians, /proc figures.
#pragma once

#include "tools/router-sim/LogGenerator.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace ViewerBench {

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

inline long statusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toLong();
    }
    return 0;
}

// A Kelmora.txt of at least bytes from the router simulator's generator (Japanese messages,
// CR LF, the router's kinds), made once and kept for later runs.
inline QString makeLog(const QString& path, qint64 bytes)
{
    QFile f(path);
    if (f.open(QIODevice::ReadOnly) && f.size() >= bytes)
        return path;
    f.close();
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    LogLineGenerator gen(11, defaultLogStart());
    QByteArray block;
    qint64 written = 0;
    while (written < bytes) {
        block.clear();
        while (block.size() < (1 << 20))
            block += gen.next() + "\r\n";
        f.write(block);
        written += block.size();
    }
    f.write("> \r\n");
    return path;
}

// A process from start to end, its output read through a pipe (GNU grep stops at its first match
// when its output is /dev/null).
inline double runMs(const QString& program, const QStringList& args,
                    const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(-1);
    return t.nsecsElapsed() / 1e6;
}

} // namespace ViewerBench
