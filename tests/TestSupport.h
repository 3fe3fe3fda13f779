// Helpers every kind of test shares: readable failure messages, a bounded wait on the event loop,
// whole-file reads, the private home folder and a log of every byte value.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <functional>
#include <ostream>

// Failures show texts as UTF-8 with their line ends spelt out, and bytes outside printable ASCII
// as \xNN.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toUtf8().replace("\r", "\\r").replace("\n", "\\n").constData() << '"';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"';
    for (char c : bytes) {
        if (c >= 0x20 && c <= 0x7E) {
            *os << c;
        } else {
            static const char hex[] = "0123456789ABCDEF";
            auto u = static_cast<unsigned char>(c);
            *os << "\\x" << hex[u >> 4] << hex[u & 15];
        }
    }
    *os << '"';
}

// Runs the event loop until done() holds or limitMs have passed; false on the latter. A bound
// on waiting for events, never a timing assertion.
inline bool runEventsUntil(const std::function<bool()>& done, int limitMs)
{
    QDeadlineTimer deadline(limitMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return done();
}

// Runs the event loop for about ms, whatever comes: for tests that let work overlap on purpose.
inline void runEventsFor(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

// The whole file, or nothing when it cannot be read.
inline QByteArray readFileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The one layout of a test's private home, all inside root: HOME is root/home and the
// configuration folder (XDG_CONFIG_HOME, where the settings and the per-user key go) root/config,
// so that nothing of the developer's own is read or written.
inline QString homeIn(const QString& root)
{
    return root + QStringLiteral("/home");
}
inline QString configIn(const QString& root)
{
    return root + QStringLiteral("/config");
}

// This process's home and configuration folder inside root.
inline void useHomeFolder(const QString& root)
{
    QDir().mkpath(homeIn(root));
    qputenv("HOME", QFile::encodeName(homeIn(root)));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configIn(root)));
}

// The environment of a program run by a test: this one's, with its home inside root and an
// off-screen display, so that nothing of the developer's own is read or shown, and the English
// the tests compare with whatever language the developer reads.
inline QProcessEnvironment programEnvironment(const QString& root)
{
    QDir().mkpath(homeIn(root));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("LANGUAGE");
    env.insert("LC_ALL", "C.UTF-8");
    env.insert("HOME", homeIn(root));
    env.insert("XDG_CONFIG_HOME", configIn(root));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

// How a program a test ran ended: its exit code (-1 when it crashed or was still running after
// the limit, and was killed) and what it wrote to standard error.
struct ProgramEnd {
    int exitCode = -1;
    QString standardError;
};

// Runs a command to its end while this thread's event loop goes on (a simulated router answers
// there).
inline ProgramEnd runToEnd(const QString& program, const QStringList& args,
                           const QProcessEnvironment& env, const QString& cwd, int limitMs = 30000)
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(cwd);
    p.start();
    if (!p.waitForStarted(5000))
        return {};
    runEventsUntil([&] { return p.state() == QProcess::NotRunning; }, limitMs);
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardError())};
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
