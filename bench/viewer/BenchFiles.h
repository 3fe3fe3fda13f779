// What the viewer's benchmarks share: the generated log, a timed process, medians, /proc figures.
#pragma once

#include "platform/Cp932.h"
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

// A Kelmora.txt of at least bytes, made once and kept for later runs: the router simulator's
// lines (the router's kinds), CR LF, and every seventh line a Japanese message in CP932, so that
// the double-byte paths are part of every run.
inline QString makeLog(const QString& path, qint64 bytes)
{
    QFile f(path);
    if (f.open(QIODevice::ReadOnly) && f.size() >= bytes)
        return path;
    f.close();
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    const QByteArray japanese[] = {
        Cp932::fromUnicode(QStringLiteral("PP[01] PPPoE接続を開始しました")),
        Cp932::fromUnicode(QStringLiteral("LAN2 回線が切断されました (理由: タイムアウト)")),
        Cp932::fromUnicode(QStringLiteral("管理者ログイン: 192.0.2.3 から")),
    };
    LogLineGenerator gen(11, defaultLogStart());
    QByteArray block;
    qint64 written = 0;
    int n = 0;
    while (written < bytes) {
        block.clear();
        while (block.size() < (1 << 20)) {
            QByteArray line = gen.next();
            if (++n % 7 == 0)
                line = line.left(21) + japanese[n % 3];
            block += line + "\r\n";
        }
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
