// The program itself, copied alone into a folder and run unattended off screen against the
// simulated router on 127.0.0.1 port 23, the way a scheduler runs it.
#include "tools/router-sim/LogGenerator.h"
#include "tools/router-sim/RouterSim.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ProgramCase.h"
#include "TempHome.h"
#include "TestSupport.h"

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class Program : public ProgramCase {
protected:
    void SetUp() override { prepare(2); }

    // Runs a command to its end while the simulator answers on this thread's event loop.
    int run(const QString& program, const QStringList& args, const QProcessEnvironment& env,
            const QString& cwd)
    {
        const ProgramEnd end = runToEnd(program, args, env, cwd);
        stderrText = end.standardError;
        return end.exitCode;
    }

    static bool mountNamespacePermitted()
    {
        return QProcess::execute("unshare", {"-rm", "true"}) == 0;
    }

    // "varnok /Auto" with the program's folder mounted read-only for this run only.
    int runUnattendedInReadOnlyFolder()
    {
        const QString script = QStringLiteral("mount --bind \"$1\" \"$1\" && "
                                              "mount -o remount,ro,bind \"$1\" \"$1\" && "
                                              "exec \"$1/varnok\" /Auto");
        return run("unshare", {"-rm", "sh", "-c", script, "sh", programDir}, environment(), logDir);
    }

    QProcessEnvironment environment() const { return programEnvironment(home.path()); }

    QString stderrText;
};

TEST_F(Program, UnattendedRunsFetchMergeCloseAndKeepTheSettings)
{
    writeFile(ini(), "[Setup]\r\nIPAddress=127.0.0.1\r\nSavePassword=1\r\nPassword=demo-pass\r\n"
                     "TimeOut1=2000\r\nTimeOut2=300\r\nDebug=0\r\n");
    ASSERT_EQ(run(programDir + "/varnok", {"/Auto"}, environment(), logDir), 0);
    EXPECT_EQ(sim.sessions(), 1);
    const QByteArray first = readFileBytes(logDir + "/Kelmora.txt");
    EXPECT_TRUE(first.endsWith("\r\n\r\n> \r\n"));
    EXPECT_TRUE(stderrText.contains(QStringLiteral("varnok: ログ書き出し終了")))
        << stderrText.toStdString();

    // The first close stored all six keys, in order, the password sealed.
    const QByteArray settings = readFileBytes(ini());
    EXPECT_FALSE(settings.contains("demo-pass"));
    const QRegularExpression order(
        "^\\[Setup\\]\r\nIPAddress=127\\.0\\.0\\.1\r\nSavePassword=1\r\nPassword=varnok-secret:v1:"
        "[A-Za-z0-9+/=]+\r\nTimeOut1=2000\r\nTimeOut2=300\r\nDebug=0\r\n$");
    EXPECT_TRUE(order.match(QString::fromLatin1(settings)).hasMatch()) << settings.toStdString();

    // The second run logs in with the sealed password and adds only the router's new lines.
    ASSERT_EQ(run(programDir + "/varnok", {"/auto"}, environment(), logDir), 0);
    EXPECT_EQ(sim.sessions(), 2);
    EXPECT_EQ(sim.receivedLines().value(0), QByteArray("demo-pass"));
    const QByteArray second = readFileBytes(logDir + "/Kelmora.txt");
    EXPECT_EQ(second.count("\r\n"), first.count("\r\n") + 2);
    EXPECT_TRUE(stderrText.contains(QStringLiteral("(2 lines added to Kelmora.txt)")))
        << stderrText.toStdString();
}

// A Japanese user's scheduler reads the outcome in Japanese; the window's texts are the same.
TEST_F(Program, TheOutcomeLineSpeaksTheUsersLanguage)
{
    writeFile(ini(), "[Setup]\r\nIPAddress=127.0.0.1\r\nSavePassword=1\r\nPassword=demo-pass\r\n"
                     "TimeOut1=2000\r\nTimeOut2=300\r\nDebug=0\r\n");
    const struct {
        const char* lang;
        const char* outcome;
    } rows[] = {
        {"ja_JP.UTF-8", "varnok: ログ書き出し終了 (Kelmora.txtに2行を追加しました)"},
        {"C.UTF-8", "varnok: ログ書き出し終了 (2 lines added to Kelmora.txt)"},
    };
    ASSERT_EQ(run(programDir + "/varnok", {"/Auto"}, environment(), logDir), 0);
    for (const auto& row : rows) {
        QProcessEnvironment env = environment();
        env.remove("LC_ALL");
        env.insert("LANG", QString::fromLatin1(row.lang));
        ASSERT_EQ(run(programDir + "/varnok", {"/Auto"}, env, logDir), 0);
        EXPECT_TRUE(stderrText.contains(QString::fromUtf8(row.outcome)))
            << row.lang << ": " << stderrText.toStdString();
    }
}

TEST_F(Program, TheShippedServiceCommandLineWorksHeadless)
{
    writeFile(ini(), "[Setup]\r\nIPAddress=127.0.0.1\r\nSavePassword=1\r\nPassword=demo-pass\r\n"
                     "TimeOut1=2000\r\nTimeOut2=300\r\n");
    const QString unit = QString::fromUtf8(readFileBytes(qEnvironmentVariable("VARNOK_SOURCE_DIR") +
                                                         "/contrib/systemd/varnok.service"));
    auto value = [&](const char* key) {
        QRegularExpression re(QStringLiteral("^%1=(.*)$").arg(QLatin1String(key)),
                              QRegularExpression::MultilineOption);
        return re.match(unit).captured(1).replace(QLatin1String("%h"), home.path());
    };
    const QStringList command = value("ExecStart").split(u' ', Qt::SkipEmptyParts);
    ASSERT_EQ(command.size(), 2);
    QProcessEnvironment env = environment();
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY");
    const QStringList assignment = value("Environment").split(u'=');
    ASSERT_EQ(assignment.size(), 2);
    env.insert(assignment[0], assignment[1]);
    ASSERT_EQ(run(command[0], command.mid(1), env, value("WorkingDirectory")), 0);
    EXPECT_TRUE(QFile::exists(logDir + "/Kelmora.txt"));
    EXPECT_TRUE(value("RuntimeMaxSec").size() > 0);
}

TEST_F(Program, AnUnwritableSettingsFolderIsSilentAndTheProgramStillCloses)
{
    if (!mountNamespacePermitted())
        GTEST_SKIP() << "private mount namespace not permitted here (unshare -rm failed)";
    const QByteArray before = "[Setup]\r\nIPAddress=127.0.0.1\r\nSavePassword=1\r\n"
                              "Password=demo-pass\r\nTimeOut1=2000\r\nTimeOut2=300\r\n";
    writeFile(ini(), before);
    ASSERT_EQ(runUnattendedInReadOnlyFolder(), 0);
    EXPECT_TRUE(stderrText.contains(QStringLiteral("ログ書き出し終了")))
        << stderrText.toStdString();
    EXPECT_TRUE(QFile::exists(logDir + "/Kelmora.txt"));
    EXPECT_EQ(readFileBytes(ini()), before);
    EXPECT_EQ(QDir(programDir).entryList(QDir::Files), QStringList({"varnok", "varnok.ini"}));
}

// The settings file itself on a read-only mount, its folder writable: the run merges, closes and
// ends as always, its outcome line says the settings were not saved and why, and the file keeps
// every byte.
TEST_F(Program, ASettingsFileThatCannotBeWrittenIsInTheOutcomeLine)
{
    if (!mountNamespacePermitted())
        GTEST_SKIP() << "private mount namespace not permitted here (unshare -rm failed)";
    const QByteArray before = "[Setup]\r\nIPAddress=127.0.0.1\r\nSavePassword=1\r\n"
                              "Password=demo-pass\r\nTimeOut1=2000\r\nTimeOut2=300\r\n";
    writeFile(ini(), before);
    const QString script = QStringLiteral("mount --bind \"$1\" \"$1\" && "
                                          "mount -o remount,ro,bind \"$1\" \"$1\" && "
                                          "exec \"$2/varnok\" /Auto");
    ASSERT_EQ(
        run("unshare", {"-rm", "sh", "-c", script, "sh", ini(), programDir}, environment(), logDir),
        0);
    const QRegularExpression line(
        QStringLiteral("^varnok: 設定ファイル「%1」に書き込めません: .+ \\(\\d+ lines added to "
                       "Kelmora\\.txt\\)$")
            .arg(QRegularExpression::escape(ini())),
        QRegularExpression::MultilineOption);
    EXPECT_TRUE(line.match(stderrText).hasMatch()) << stderrText.toStdString();
    EXPECT_TRUE(QFile::exists(logDir + "/Kelmora.txt"));
    EXPECT_EQ(readFileBytes(ini()), before);
    EXPECT_EQ(QDir(programDir).entryList(QDir::Files),
              QStringList({"varnok", "varnok-run.txt", "varnok.ini"}));
}

// A program in a folder it cannot write (as under /usr/bin) keeps its settings in the user's
// folder, starting from the file beside it; the next run needs only the user's file.
TEST_F(Program, AReadOnlyProgramFolderKeepsTheSettingsInTheUsersFolder)
{
    if (!mountNamespacePermitted())
        GTEST_SKIP() << "private mount namespace not permitted here (unshare -rm failed)";
    const QByteArray beside = "[Setup]\r\nIPAddress=127.0.0.1\r\nSavePassword=1\r\n"
                              "Password=demo-pass\r\nTimeOut1=2000\r\nTimeOut2=300\r\n";
    writeFile(ini(), beside);
    ASSERT_EQ(runUnattendedInReadOnlyFolder(), 0);
    EXPECT_EQ(readFileBytes(ini()), beside);
    const QString userIni = configIn(home.path()) + "/varnok/varnok.ini";
    const QByteArray stored = readFileBytes(userIni);
    EXPECT_TRUE(stored.contains("\r\nPassword=varnok-secret:v1:")) << stored.toStdString();
    EXPECT_FALSE(stored.contains("demo-pass"));

    QFile::remove(ini());
    ASSERT_EQ(runUnattendedInReadOnlyFolder(), 0);
    EXPECT_EQ(sim.sessions(), 2);
    EXPECT_EQ(sim.receivedLines().value(0), QByteArray("demo-pass"));
    EXPECT_TRUE(stderrText.contains(QStringLiteral("(2 lines added to Kelmora.txt)")))
        << stderrText.toStdString();
}

TEST_F(Program, WithoutAnyDisplayTheRunGoesOffScreenByItself)
{
    writeFile(ini(), "[Setup]\r\nIPAddress=127.0.0.1\r\nSavePassword=1\r\nPassword=demo-pass\r\n"
                     "TimeOut1=2000\r\nTimeOut2=300\r\n");
    QProcessEnvironment env = environment();
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    ASSERT_EQ(run(programDir + "/varnok", {"/Auto"}, env, logDir), 0);
    EXPECT_TRUE(QFile::exists(logDir + "/Kelmora.txt"));
}

TEST_F(Program, AFailedUnattendedRunStaysOpen)
{
    writeFile(ini(), "[Setup]\r\nIPAddress=127.0.0.1\r\nSavePassword=1\r\nPassword=wrong\r\n"
                     "TimeOut1=300\r\nTimeOut2=200\r\n");
    QProcess p;
    p.setProcessEnvironment(environment());
    p.setWorkingDirectory(logDir);
    p.start(programDir + "/varnok", {"/Auto"});
    ASSERT_TRUE(p.waitForStarted(5000));
    runEventsUntil([] { return false; }, 4000); // the simulator answers meanwhile
    EXPECT_EQ(p.state(), QProcess::Running);    // by design: the failure stays on screen
    EXPECT_FALSE(QFile::exists(logDir + "/Kelmora.txt"));
    // Stopped from outside, as RuntimeMaxSec or timeout would: the outcome line still comes,
    // the run ends by the signal and saves nothing.
    const QByteArray settingsBefore = readFileBytes(ini());
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(5000));
    EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
    const QStringList lines =
        QString::fromLocal8Bit(p.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), QStringLiteral("varnok: ログインに失敗しました"));
    EXPECT_EQ(readFileBytes(ini()), settingsBefore);
}

} // namespace
