// Random log files for the viewer's tests, and the simple reference the index is checked against.
#pragma once

#include "viewer/LineKind.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <random>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

// One line as the reference sees it: where it starts, where the next begins, its kind key and
// time, all from the whole file at once.
struct RefLine {
    qint64 start;
    qint64 next;
    QByteArray content;
    QByteArray key;
    quint32 time;
};

inline std::vector<RefLine> referenceLines(const QByteArray& text)
{
    std::vector<RefLine> out;
    qint64 p = 0;
    const qint64 n = text.size();
    while (p < n) {
        qint64 q = p;
        while (q < n && text[q] != '\r' && text[q] != '\n')
            ++q;
        qint64 next = q;
        if (next < n && text[next] == '\r')
            ++next;
        if (next < n && text[next] == '\n')
            ++next;
        const QByteArray content = text.mid(p, q - p);
        out.push_back(
            {p, next, content, LineKind::kindKeyOf(content), LineKind::stampTime(content)});
        p = next;
    }
    return out;
}

// Lines of a router log with every awkward thing mixed in: all three line ends, LF CR, empty
// lines, separators, the prompt, bytes that are not CP932, double-byte text and long lines.
class RandomLog {
public:
    explicit RandomLog(quint32 seed) : rng_(seed) {}

    QByteArray make(int lines, bool finalEnd)
    {
        QByteArray text;
        for (int i = 0; i < lines; ++i) {
            text += line();
            if (i + 1 < lines || finalEnd)
                text += end();
        }
        return text;
    }

    QByteArray line()
    {
        static const char* const messages[] = {
            "LAN2 Rejected at IN(1011) filter TCP 203.0.113.7:4431 > 198.51.100.2:445",
            ("[INSPECT] LAN2[in][100231] TCP 203.0.113.9:5123 > 198.51.100.2:80 (2026/12/01 "
             "10:00:00)"),
            "[DHCPD] LAN1 Allocates 192.0.2.17: 00:a0:de:01:02:03",
            "PP[01] PPPoE Connect",
            "Logined from TELNET: 192.0.2.3",
            "\x83\x8D\x83\x4F\x83\x43\x83\x93 PP[01] \x90\xDA\x91\xB1",
            "IP address 198.51.100.2 fe80::1 set",
        };
        const int pick = int(below(20));
        if (pick == 0)
            return QByteArray(40, '=');
        if (pick == 1)
            return "> ";
        if (pick == 2)
            return {};
        if (pick == 3)
            return noise(int(below(80)));
        QByteArray l = stamp();
        l += below(4) == 0 ? " " : ": ";
        l += messages[below(7)];
        if (below(6) == 0)
            l += " " + noise(int(below(20)));
        return l;
    }

    QByteArray stamp()
    {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", 2020 + int(below(8)),
                      1 + int(below(12)), 1 + int(below(28)), int(below(24)), int(below(60)),
                      int(below(60)));
        return buf;
    }

    // Any bytes but line ends: lone lead bytes, bad trail bytes, 0x80, 0xA0, 0xFD..0xFF, NUL.
    QByteArray noise(int n)
    {
        QByteArray b;
        for (int i = 0; i < n; ++i) {
            char c = char(below(256));
            if (c == '\r' || c == '\n')
                c = char(0x81);
            b += c;
        }
        return b;
    }

    QByteArray end()
    {
        switch (below(8)) {
        case 0:
            return "\n";
        case 1:
            return "\r";
        case 2:
            return "\n\r";
        default:
            return "\r\n";
        }
    }

    quint32 below(quint32 n) { return rng_() % n; }

private:
    std::mt19937 rng_;
};

inline QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    f.write(bytes);
    return path;
}

// A file renamed over another, as a merge puts its new file in place (POSIX rename replaces the
// old name at once; Windows' rename refuses an existing name, its MoveFileEx replaces it, once no
// read of the viewer has the file open: those are short, so it is tried again a while).
inline bool renameOver(const QString& from, const QString& to)
{
#ifdef _WIN32
    for (int tries = 0; tries < 500; ++tries) {
        if (MoveFileExW(reinterpret_cast<const wchar_t*>(from.utf16()),
                        reinterpret_cast<const wchar_t*>(to.utf16()), MOVEFILE_REPLACE_EXISTING))
            return true;
        Sleep(10);
    }
    return false;
#else
    return std::rename(qPrintable(from), qPrintable(to)) == 0;
#endif
}
