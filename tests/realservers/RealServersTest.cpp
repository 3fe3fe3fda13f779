// The program itself, run unattended off screen as a scheduler runs it, against real telnet
// servers (busybox, inetutils, netkit, a strict one on Twisted's telnet) and a plain TCP
// console, each with the test console as the router behind it, on 127.0.0.1 port 23 in a
// private network namespace.
#include "logfile/LogLines.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TempHome.h"
#include "TestSupport.h"

namespace {

struct Server {
    std::string name;
    // The command that socat runs for each connection, the socket as its standard input and
    // output, as inetd would; login is the console's start script.
    QString (*command)(const QString& servers, const QString& login);
};

const Server realServers[] = {
    {"BusyboxTelnetd",
     [](const QString& s, const QString& login) {
         return s + "/busybox-static/bin/busybox telnetd -i -l " + login;
     }},
    {"InetutilsTelnetd",
     [](const QString& s, const QString& login) {
         return s + "/inetutils-telnetd/usr/sbin/telnetd -E " + login;
     }},
    {"NetkitTelnetd",
     [](const QString& s, const QString& login) {
         const QString d = s + "/telnetd-ssl";
         return d + "/usr/sbin/in.telnetd -h -N -z cert=" + d + "/cert.pem -z key=" + d +
                "/key.pem -L " + login;
     }},
    {"PlainTcpConsole", [](const QString&, const QString& login) { return login; }},
    // Holds a bare CR until the next byte, as RFC 854 allows, and waits for its BINARY answers.
    {"StrictTwistedTelnetd",
     [](const QString&, const QString& login) {
         // Debian's own interpreter, which has Debian's Twisted.
         return "/usr/bin/python3 " + qEnvironmentVariable("VARNOK_SOURCE_DIR") +
                "/tests/realservers/strict_telnetd.py " + login;
     }},
};

// What the console does at the next connection.
struct Console {
    int lines = 50;
    bool byteAtATime = false;
    int pauseMs = 0; // longer than TimeOut2: the log ends by silence there
    int pauseEvery = 10;
};

constexpr int serverTimeOut2 = 300;
constexpr int serverPauseMs = 4 * serverTimeOut2;

QStringList consoleArguments(const Console& c)
{
    return {"--lines",          QString::number(c.lines),
            "--byte-at-a-time", c.byteAtATime ? "1" : "0",
            "--pause-ms",       QString::number(c.pauseMs),
            "--pause-every",    QString::number(c.pauseEvery)};
}

class RealServer : public ::testing::TestWithParam<Server> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        servers = qEnvironmentVariable("VARNOK_TELNET_SERVERS");
        consoleProgram = qEnvironmentVariable("VARNOK_TEST_CONSOLE");
        ASSERT_FALSE(servers.isEmpty()) << "run through tests/realservers/run";
        programDir = home.path() + "/varnok";
        logDir = home.path() + "/router-log";
        QDir().mkpath(programDir);
        QDir().mkpath(logDir);
        ASSERT_TRUE(QFile::copy(qEnvironmentVariable("VARNOK_BUILD_DIR") + "/varnok",
                                programDir + "/varnok"));
        writeFile(programDir + "/varnok.ini",
                  "[Setup]\r\nIPAddress=127.0.0.1\r\nSavePassword=1\r\nPassword=secret\r\n"
                  "TimeOut1=2000\r\nTimeOut2=" +
                      QByteArray::number(serverTimeOut2) + "\r\nDebug=0\r\n");
        login = home.path() + "/console.sh";
        setConsole({});
        startServer();
    }

    void TearDown() override
    {
        socat.terminate();
        socat.waitForFinished(5000);
    }

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The login program of the next connection: the console with these settings.
    void setConsole(const Console& c)
    {
        writeFile(login, "#!/bin/sh\nexec " + QFile::encodeName(consoleProgram) + ' ' +
                             consoleArguments(c).join(' ').toUtf8() + "\n");
    }

    void startServer()
    {
        const QString command = GetParam().command(servers, login);
        socat.setProgram("socat");
        socat.setArguments({"-d", "-d", "TCP-LISTEN:23,bind=127.0.0.1,reuseaddr,fork",
                            "EXEC:" + command + ",nofork"});
        socat.start();
        ASSERT_TRUE(socat.waitForStarted(5000));
        QByteArray said;
        ASSERT_TRUE(runEventsUntil(
            [&] {
                said += socat.readAllStandardError();
                return said.contains("listening on") || socat.state() == QProcess::NotRunning;
            },
            10000));
        ASSERT_TRUE(said.contains("listening on")) << said.toStdString();
    }

    // One unattended run to its end; its line on standard error.
    QString fetch()
    {
        QProcess p;
        p.setProcessEnvironment(programEnvironment(home.path()));
        p.setWorkingDirectory(logDir);
        p.start(programDir + "/varnok", {"/Auto"});
        EXPECT_TRUE(p.waitForStarted(5000));
        if (!p.waitForFinished(60000)) {
            p.terminate();
            p.waitForFinished(5000);
        }
        const QStringList lines =
            QString::fromLocal8Bit(p.readAllStandardError()).split('\n').filter("varnok: ");
        return lines.value(0);
    }

    // What the console answers to "show log", as the log file keeps it.
    QByteArray fileOf(int lines)
    {
        QProcess p;
        p.start(consoleProgram, consoleArguments({lines}) << "--print-log"
                                                          << "1");
        EXPECT_TRUE(p.waitForFinished(30000));
        return joinLogLines(splitLogLines(p.readAllStandardOutput()));
    }

    QByteArray logFile() const { return readFileBytes(logDir + "/Kelmora.txt"); }

    QTemporaryDir home;
    QString servers;
    QString consoleProgram;
    QString programDir;
    QString logDir;
    QString login;
    QProcess socat;
};

QString added(int lines)
{
    return QStringLiteral("varnok: ログ書き出し終了 (%1 lines added to Kelmora.txt)").arg(lines);
}

TEST_P(RealServer, ASecondFetchAddsOnlyTheNewLines)
{
    setConsole({50});
    EXPECT_EQ(fetch(), added(53)); // a blank line first, the prompt line last
    EXPECT_EQ(logFile(), fileOf(50));
    setConsole({55});
    EXPECT_EQ(fetch(), added(5));
    EXPECT_EQ(logFile(), fileOf(55));
}

TEST_P(RealServer, ALongLogComesWhole)
{
    setConsole({20000});
    EXPECT_EQ(fetch(), added(20003));
    EXPECT_EQ(logFile(), fileOf(20000));
}

TEST_P(RealServer, RepliesWrittenOneByteAtATime)
{
    Console c{50};
    c.byteAtATime = true;
    setConsole(c);
    EXPECT_EQ(fetch(), added(53));
    EXPECT_EQ(logFile(), fileOf(50));
}

// The console falls silent in the middle of its eleventh line for longer than TimeOut2: the
// first fetch keeps the ten whole lines before it, and the next whole fetch adds the rest, so
// every line is in the file exactly once; and once more after a whole fetch.
TEST_P(RealServer, APauseInTheLogKeepsWholeLinesOnly)
{
    Console paused{30};
    paused.pauseMs = serverPauseMs;
    setConsole(paused);
    EXPECT_EQ(fetch(), QStringLiteral("varnok: ログ書き出し終了 (11 lines added to Kelmora.txt; "
                                      "the log ended without the prompt)"));
    QList<QByteArray> whole = splitLogLines(fileOf(30));
    EXPECT_EQ(logFile(), joinLogLines(whole.mid(0, 11)));
    setConsole({30});
    EXPECT_EQ(fetch(), added(22));
    EXPECT_EQ(logFile(), fileOf(30));

    // Cut again, now before the file's last line: nothing to add, the file stays as it is.
    paused.lines = 35;
    setConsole(paused);
    EXPECT_EQ(fetch(),
              QStringLiteral("varnok: ログが途中で途切れました-Kelmora.txtは変更していません "
                             "(the log ended without the prompt)"));
    EXPECT_EQ(logFile(), fileOf(30));
    setConsole({35});
    EXPECT_EQ(fetch(), added(5));
    EXPECT_EQ(logFile(), fileOf(35));
}

INSTANTIATE_TEST_SUITE_P(Servers, RealServer, ::testing::ValuesIn(realServers),
                         [](const auto& info) { return info.param.name; });

} // namespace
