// One copy of the program for several routers: each router's folder under ~/routers/ with its
// own varnok.ini (--settings) and Kelmora.txt, each fetched from its own simulated router on a
// loopback address of its own, port 23, unattended and off screen as a scheduler runs it.
#include "tools/router-sim/LogGenerator.h"
#include "tools/router-sim/RouterSim.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TempHome.h"
#include "TestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Router {
    QString name;    // its folder under ~/routers/
    QString address; // where its simulator listens, port 23
    QByteArray password;
    int lines;
    quint32 seed;
};

const Router routers[] = {
    {"branch1", "127.0.0.1", "first-pass", 20, 1},
    {"branch2", "127.0.0.2", "second-pass", 30, 7},
};

class Routers : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(QDir().mkpath(home.path() + "/varnok"));
        const QString built = qEnvironmentVariable("VARNOK_BUILD_DIR") + "/varnok";
        ASSERT_TRUE(QFile::copy(built, program())) << built.toStdString();
        for (int i = 0; i < 2; ++i) {
            const Router& r = routers[i];
            sims[i].options().password = r.password;
            sims[i].options().logLines = generateLogLines(r.lines, defaultLogStart(), r.seed);
            sims[i].options().pauseMs = 20;
            sims[i].options().addLinesPerSession = 2 + i;
            ASSERT_TRUE(sims[i].listen(QHostAddress(r.address), 23))
                << sims[i].errorString().toStdString();
            ASSERT_TRUE(QDir().mkpath(folder(i)));
            writeIni(i, "[Setup]\r\nIPAddress=" + r.address.toLatin1() +
                            "\r\nSavePassword=1\r\nPassword=" + r.password +
                            "\r\nTimeOut1=2000\r\nTimeOut2=300\r\n");
        }
    }

    QString program() const { return home.path() + "/varnok/varnok"; }
    QString folder(int i) const { return home.path() + "/routers/" + routers[i].name; }
    QString ini(int i) const { return folder(i) + "/varnok.ini"; }
    void writeIni(int i, const QByteArray& text)
    {
        QFile f(ini(i));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // A fetch into a new file: a blank line, the router's log and its prompt line; a later
    // fetch leaves the file just as if the whole log had come at once.
    QByteArray expectedLog(int i) const
    {
        return "\r\n" + served[i].join("\r\n") + "\r\n\r\n> \r\n";
    }
    // What router i will serve to the next run, once its earlier sessions have ended (and grown
    // its log).
    void nextServed(int i)
    {
        const int ended = sims[i].sessionsStarted();
        ASSERT_TRUE(runEventsUntil([&] { return sims[i].sessions() == ended; }, 5000));
        served[i] = sims[i].options().logLines;
    }

    QProcessEnvironment environment() const { return programEnvironment(home.path()); }

    // Runs a command to its end while the simulators answer on this thread's event loop.
    int run(const QString& command, const QStringList& args, const QProcessEnvironment& env,
            const QString& cwd)
    {
        const ProgramEnd end = runToEnd(command, args, env, cwd);
        outcome =
            end.standardError.split(u'\n').filter(QRegularExpression(QStringLiteral("^varnok: ")));
        return end.exitCode;
    }
    int run(const QStringList& args, const QString& cwd)
    {
        return run(program(), args, environment(), cwd);
    }

    // Both routers' settings and logs after a round, each its own.
    void expectRouterFolders(int round)
    {
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(routers[i].name.toStdString());
            EXPECT_EQ(readFileBytes(folder(i) + "/Kelmora.txt"), expectedLog(i));
            const QByteArray settings = readFileBytes(ini(i));
            const QRegularExpression form(
                "^\\[Setup\\]\r\nIPAddress=" + QRegularExpression::escape(routers[i].address) +
                "\r\nSavePassword=1\r\nPassword=varnok-secret:v1:[A-Za-z0-9+/=]+\r\n"
                "TimeOut1=2000\r\nTimeOut2=300\r\nDebug=0\r\n$");
            EXPECT_TRUE(form.match(QString::fromLatin1(settings)).hasMatch())
                << settings.toStdString();
            EXPECT_EQ(sims[i].sessions(), round);
            // Logged in with its own password: in clear at first, then the sealed one.
            EXPECT_EQ(sims[i].receivedLines().value(0), routers[i].password);
            EXPECT_EQ(QDir(folder(i)).entryList(QDir::Files),
                      QStringList({"Kelmora.txt", "varnok-run.txt", "varnok.ini"}));
        }
        // One installation: nothing beside the program, no settings of the user's own, one key.
        EXPECT_EQ(QDir(home.path() + "/varnok").entryList(QDir::Files), QStringList({"varnok"}));
        EXPECT_EQ(QDir(configIn(home.path()) + "/varnok").entryList(QDir::Files),
                  QStringList({"user.key"}));
    }

    QTemporaryDir home;
    RouterSim sims[2];
    QList<QByteArray> served[2];
    QStringList outcome; // the outcome lines of the last run
};

TEST_F(Routers, TwoFoldersOneAfterTheOtherFromOneProgramEachWithItsOwnRouter)
{
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        nextServed(0);
        nextServed(1);
        ASSERT_EQ(run({"--settings=" + ini(0), "/Auto"}, folder(0)), 0)
            << outcome.join('\n').toStdString();
        EXPECT_EQ(outcome, QStringList(QStringLiteral("varnok: ログ書き出し終了 (%1 lines added to "
                                                      "Kelmora.txt)")
                                           .arg(round == 1 ? 23 : 2)));
        ASSERT_EQ(run({"/auto", "--settings", ini(1)}, folder(1)), 0)
            << outcome.join('\n').toStdString();
        EXPECT_EQ(outcome, QStringList(QStringLiteral("varnok: ログ書き出し終了 (%1 lines added to "
                                                      "Kelmora.txt)")
                                           .arg(round == 1 ? 33 : 3)));
        expectRouterFolders(round);
    }
}

// The template units as shipped, run the way systemd would for two instances: the service's own
// command line, environment and folder, with %h and %i filled in.
TEST_F(Routers, TheShippedTemplateUnitsRunOneRouterPerFolder)
{
    const QString source = qEnvironmentVariable("VARNOK_SOURCE_DIR") + "/contrib/systemd/";
    const QString service = QString::fromUtf8(readFileBytes(source + "varnok@.service"));
    const QString timer = QString::fromUtf8(readFileBytes(source + "varnok@.timer"));
    auto value = [](const QString& unit, const char* key, const QString& instance = {}) {
        QRegularExpression re(QStringLiteral("^%1=(.*)$").arg(QLatin1String(key)),
                              QRegularExpression::MultilineOption);
        return re.match(unit).captured(1).replace(QLatin1String("%i"), instance);
    };
    // The timer starts the service of its own instance and belongs to the user's timers.
    EXPECT_TRUE(value(timer, "Unit").isEmpty());
    EXPECT_FALSE(value(timer, "OnCalendar").isEmpty());
    EXPECT_EQ(value(timer, "WantedBy"), QStringLiteral("timers.target"));
    EXPECT_FALSE(value(service, "RuntimeMaxSec").isEmpty());
    for (int i = 0; i < 2; ++i) {
        nextServed(i);
        const QString instance = routers[i].name;
        auto field = [&](const char* key) {
            return value(service, key, instance).replace(QLatin1String("%h"), home.path());
        };
        const QString execStart = field("ExecStart");
        ASSERT_FALSE(execStart.contains(u'"')) << "the test splits at blanks only";
        const QStringList command = execStart.split(u' ', Qt::SkipEmptyParts);
        ASSERT_GE(command.size(), 2);
        EXPECT_TRUE(command.contains(ini(i))) << execStart.toStdString();
        QProcessEnvironment env = environment();
        env.remove("QT_QPA_PLATFORM");
        env.remove("DISPLAY");
        const QStringList assignment = field("Environment").split(u'=');
        ASSERT_EQ(assignment.size(), 2);
        env.insert(assignment[0], assignment[1]);
        EXPECT_EQ(field("WorkingDirectory"), folder(i));
        ASSERT_EQ(run(command[0], command.mid(1), env, field("WorkingDirectory")), 0)
            << outcome.join('\n').toStdString();
    }
    expectRouterFolders(1);
}

// A router's folder that is not ready yet: the run ends at once with its own status and dials
// nothing; nothing is made. In a private network namespace the default address reaches nothing
// even if it were dialled.
TEST_F(Routers, ARouterFolderWithoutSettingsEndsTheRunAndMakesNothing)
{
    const QString missing = home.path() + "/routers/branch3/varnok.ini";
    const std::tuple<QStringList, int, QString> rows[] = {
        {{"--settings", missing, "/Auto"},
         66,
         QStringLiteral("varnok: 設定ファイル「%1」がありません").arg(missing)},
        {{"--settings", "/Auto"},
         64,
         QStringLiteral("varnok: --settingsの後に設定ファイルの名前がありません")},
    };
    for (const auto& [args, status, line] : rows) {
        EXPECT_EQ(run(args, home.path()), status) << args.join(u' ').toStdString();
        EXPECT_EQ(outcome, QStringList(line));
    }
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/routers/branch3"));
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/Kelmora.txt"));
    EXPECT_FALSE(QFileInfo::exists(configIn(home.path()) + "/varnok/varnok.ini"));
    EXPECT_EQ(sims[0].sessionsStarted() + sims[1].sessionsStarted(), 0);
}

// A router's settings file on a read-only mount: the fetch goes ahead, the close cannot write the
// file, and the run says so and ends with 73; the file keeps every byte.
TEST_F(Routers, AReadOnlySettingsFileFailsTheRunAfterTheFetch)
{
    if (QProcess::execute("unshare", {"-rm", "true"}) != 0)
        GTEST_SKIP() << "private mount namespace not permitted here (unshare -rm failed)";
    const QByteArray before = readFileBytes(ini(0));
    nextServed(0);
    const QString script = QStringLiteral("mount --bind \"$1\" \"$1\" && "
                                          "mount -o remount,ro,bind \"$1\" \"$1\" && "
                                          "exec \"$2\" --settings \"$1\" /Auto");
    EXPECT_EQ(run("unshare", {"-rm", "sh", "-c", script, "sh", ini(0), program()}, environment(),
                  folder(0)),
              73);
    ASSERT_EQ(outcome.size(), 1);
    const QRegularExpression line(
        QStringLiteral("^varnok: 設定ファイル「%1」に書き込めません: .+ \\(23 lines added to "
                       "Kelmora\\.txt\\)$")
            .arg(QRegularExpression::escape(ini(0))));
    EXPECT_TRUE(line.match(outcome[0]).hasMatch()) << outcome[0].toStdString();
    EXPECT_EQ(readFileBytes(folder(0) + "/Kelmora.txt"), expectedLog(0));
    EXPECT_EQ(readFileBytes(ini(0)), before);
}

// A name whose bytes are not UTF-8, as a shell passes it: refused with exit 64 before anything is
// read, dialled or written, never under another spelling of the name.
TEST_F(Routers, ANameThatIsNotUtf8IsRefusedAndNothingIsMade)
{
    const QByteArray top = QFile::encodeName(home.path());
    ASSERT_EQ(::mkdir((top + "/r\xff"
                             "1")
                          .constData(),
                      0700),
              0);
    const QByteArray settings = "[Setup]\r\nIPAddress=127.0.0.1\r\nTimeOut1=2000\r\n";
    const int fd = ::open((top + "/r\xff"
                                 "1/varnok.ini")
                              .constData(),
                          O_CREAT | O_WRONLY, 0600);
    ASSERT_EQ(::write(fd, settings.constData(), size_t(settings.size())), settings.size());
    ::close(fd);
    const QProcessEnvironment env = environment(); // makes the home folder
    const QStringList before = QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const QString script =
        QStringLiteral("exec \"$0\" --settings \"$(printf 'r\\3771')/varnok.ini\" /Auto");
    EXPECT_EQ(run("sh", {"-c", script, program()}, env, home.path()), 64);
    EXPECT_EQ(outcome,
              QStringList(QStringLiteral(
                  "varnok: --settingsの名前「r\uFFFD1/varnok.ini」にUTF-8でないバイトがあり、"
                  "そのファイルを開けません: フォルダとファイルの名前をUTF-8の文字だけで"
                  "付け直してください")));
    EXPECT_EQ(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/r\uFFFD1")));
    EXPECT_EQ(sims[0].sessionsStarted() + sims[1].sessionsStarted(), 0);
    char bytes[128] = {};
    const int in = ::open((top + "/r\xff"
                                 "1/varnok.ini")
                              .constData(),
                          O_RDONLY);
    ASSERT_GE(in, 0);
    EXPECT_EQ(QByteArray(bytes, int(::read(in, bytes, sizeof bytes))), settings);
    ::close(in);
    // Qt's removal of the temporary folder cannot spell these names.
    ::unlink((top + "/r\xff"
                    "1/varnok.ini")
                 .constData());
    ::rmdir((top + "/r\xff"
                   "1")
                .constData());
}

} // namespace
