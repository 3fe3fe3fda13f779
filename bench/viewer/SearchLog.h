// A generated log for the search benchmark: the router simulator's lines, CR LF, and every
// seventh line a Japanese message in CP932, so that the double-byte paths are part of the run.
#pragma once

#include "platform/Cp932.h"
#include "tools/router-sim/LogGenerator.h"

#include <QFile>
#include <QString>

inline QString makeSearchLog(const QString& path, qint64 bytes)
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
