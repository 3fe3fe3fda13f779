// The outcome file every run leaves beside its settings (varnok-run.txt), written by the program
// itself run unattended off screen against the simulated router on loopback, as a scheduler runs
// it: for a merge and for each kind of failure, and never torn by a run killed half way.
#include "logfile/RunRecord.h"
#include "fetch/StatusTexts.h"
#include "tools/router-sim/LogGenerator.h"
#include "tools/router-sim/RouterSim.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ProgramCase.h"
#include "TestSupport.h"

namespace {

mode_t modeOf(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

class RunRecordFile : public ProgramCase {
protected:
    void SetUp() override { prepare(0); }
    QString record() const { return programDir + "/varnok-run.txt"; }
    void writeIni(const QByteArray& address, const QByteArray& password, mode_t mode,
                  int timeOut1 = 2000)
    {
        QFile f(ini());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[Setup]\r\nIPAddress=" + address + "\r\nSavePassword=1\r\nPassword=" + password +
                "\r\nTimeOut1=" + QByteArray::number(timeOut1) + "\r\nTimeOut2=300\r\n");
        f.close();
        ASSERT_EQ(chmod(QFile::encodeName(ini()).constData(), mode), 0);
    }

    // "varnok /Auto" to its end; a run that failed stays open by design (staysOpen), and is
    // stopped from outside once its outcome file is whole, as a scheduler's time limit would.
    void runUnattended(const QStringList& args, bool staysOpen)
    {
        QProcess p;
        p.setProcessEnvironment(programEnvironment(home.path()));
        p.setWorkingDirectory(logDir);
        p.start(programDir + "/varnok", args);
        ASSERT_TRUE(p.waitForStarted(5000));
        const bool ended = runEventsUntil(
            [&] {
                return staysOpen
                           ? parseRunRecord(readFileBytes(record())).state == RunRecord::State::Read
                           : p.state() == QProcess::NotRunning;
            },
            30000);
        ASSERT_TRUE(ended);
        if (staysOpen) {
            ASSERT_EQ(p.state(), QProcess::Running);
            p.terminate();
            ASSERT_TRUE(p.waitForFinished(5000));
        }
        exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        const QStringList lines = QString::fromLocal8Bit(p.readAllStandardError())
                                      .split(u'\n')
                                      .filter(QRegularExpression(QStringLiteral("^varnok: ")));
        outcome = lines.value(0);
    }

    int exitCode = -1;
    QString outcome;
};

TEST_F(RunRecordFile, EveryRunLeavesItsOutcomeWithoutThePassword)
{
    QTemporaryDir sshDir;
    RouterSim sshSim;
    sshSim.options().password = "demo-pass";
    sshSim.options().logLines = generateLogLines(5);
    ASSERT_TRUE(sshSim.listenSsh(sshDir.path() + "/host_key"))
        << sshSim.errorString().toStdString();
    const QByteArray sshAddress = "ssh://admin@127.0.0.1:" + QByteArray::number(sshSim.port());

    const struct {
        const char* name;
        QByteArray address;
        QByteArray password;
        mode_t settingsMode;
        QString status; // empty: the outcome line's says it
        bool ok;
        QString recordedAddress;
    } rows[] = {
        {"merged", "127.0.0.1", "demo-pass", 0600, QStringLiteral("ログ書き出し終了"), true,
         "127.0.0.1"},
        {"wrong password", "127.0.0.1", "wrong", 0640, QStringLiteral("ログインに失敗しました"),
         false, "127.0.0.1"},
        {"nothing listens", "127.0.0.1:1", "demo-pass", 0600, QStringLiteral("telnetが使用中です"),
         false, "127.0.0.1:1"},
        {"password in the address", "ssh://admin:hunter2@127.0.0.1", "demo-pass", 0600,
         QStringLiteral("アドレスが正しくありません: ssh://…@127.0.0.1"), false,
         QStringLiteral("ssh://…@127.0.0.1")},
        {"unknown host key", sshAddress, "demo-pass", 0600, QString(), false,
         QString::fromLatin1(sshAddress)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(record());
        QFile::remove(logDir + "/Kelmora.txt");
        writeIni(row.address, row.password, row.settingsMode);
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        runUnattended({"/Auto"}, !row.ok);
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);
        const QByteArray bytes = readFileBytes(record());
        EXPECT_FALSE(bytes.contains("hunter2")) << bytes.toStdString();
        EXPECT_FALSE(outcome.contains("hunter2")) << outcome.toStdString();
        EXPECT_FALSE(bytes.contains("demo-pass"));
        const RunRecord r = parseRunRecord(bytes);
        ASSERT_EQ(r.state, RunRecord::State::Read) << bytes.toStdString();
        EXPECT_TRUE(before <= r.started && r.started <= r.ended && r.ended <= after)
            << bytes.toStdString();
        EXPECT_TRUE(
            bytes.contains(QByteArray("Started=") + r.started.toString(Qt::ISODate).toLatin1()));
        EXPECT_EQ(r.address, row.recordedAddress);
        if (!row.status.isEmpty())
            EXPECT_EQ(r.status, row.status);
        else
            EXPECT_TRUE(r.status.endsWith(QString::fromUtf8(Texts::hostKeyUnknown)))
                << r.status.toStdString();
        // The outcome line and the file say the same.
        EXPECT_TRUE(outcome.startsWith(QStringLiteral("varnok: ") + r.status))
            << outcome.toStdString();
        EXPECT_EQ(r.result == RunRecord::Result::Ok, row.ok);
        EXPECT_EQ(r.merged, row.ok);
        if (row.ok) {
            EXPECT_TRUE(outcome.endsWith(
                QStringLiteral("(%1 lines added to Kelmora.txt)").arg(r.linesAdded)))
                << outcome.toStdString();
            EXPECT_GT(r.linesAdded, 0);
        } else {
            EXPECT_EQ(r.linesAdded, 0);
        }
        EXPECT_TRUE(r.unattended);
        EXPECT_EQ(r.exitStatus, std::optional<int>(0));
        EXPECT_EQ(modeOf(record()), row.settingsMode);
    }
}

// A router folder named with --settings but holding no settings: the run ends before dialling,
// with 66, and its folder says so.
TEST_F(RunRecordFile, ASettingsFileThatFailsTheRunIsRecordedInItsFolder)
{
    const QString missing = programDir + "/varnok.ini";
    runUnattended({"--settings", missing, "/Auto"}, false);
    EXPECT_EQ(exitCode, 66);
    const RunRecord r = readRunRecord(record());
    ASSERT_EQ(r.state, RunRecord::State::Read);
    EXPECT_EQ(r.status, QStringLiteral("設定ファイル「%1」がありません").arg(missing));
    EXPECT_EQ(r.result, RunRecord::Result::Failed);
    EXPECT_EQ(r.address, QString());
    EXPECT_EQ(r.exitStatus, std::optional<int>(66));
    EXPECT_EQ(modeOf(record()), mode_t(0600));
    EXPECT_EQ(sim.sessionsStarted(), 0);
}

// SIGKILL while the run waits on a router that has gone silent: the outcome of the run before
// stays byte for byte, and nothing of a replacement is left beside it.
TEST_F(RunRecordFile, ARunKilledHalfWayLeavesTheOldFileWhole)
{
    writeIni("127.0.0.1", "demo-pass", 0600);
    runUnattended({"/Auto"}, false);
    ASSERT_EQ(exitCode, 0);
    const QByteArray old = readFileBytes(record());
    ASSERT_EQ(parseRunRecord(old).result, RunRecord::Result::Ok);

    writeIni("127.0.0.1", "demo-pass", 0600, 60000);
    sim.options().silentAfter = "connect";
    const int sessions = sim.sessionsStarted();
    QProcess p;
    p.setProcessEnvironment(programEnvironment(home.path()));
    p.setWorkingDirectory(logDir);
    p.start(programDir + "/varnok", {"/Auto"});
    ASSERT_TRUE(p.waitForStarted(5000));
    ASSERT_TRUE(runEventsUntil([&] { return sim.sessionsStarted() > sessions; }, 30000));
    ::kill(pid_t(p.processId()), SIGKILL);
    ASSERT_TRUE(p.waitForFinished(5000));
    EXPECT_EQ(readFileBytes(record()), old);
    QStringList files = QDir(programDir).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(files, QStringList({"varnok", "varnok-run.txt", "varnok.ini"}));
}

// An outcome file that cannot be written (its name taken by a folder) changes nothing else: the
// log is merged, the run ends with 0, and the outcome line says what was not written.
TEST_F(RunRecordFile, AnOutcomeThatCannotBeWrittenIsSaidAndTheRunGoesOn)
{
    writeIni("127.0.0.1", "demo-pass", 0600);
    ASSERT_TRUE(QDir(programDir).mkdir("varnok-run.txt"));
    runUnattended({"/Auto"}, false);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(QFile::exists(logDir + "/Kelmora.txt"));
    const QRegularExpression line(
        QStringLiteral("^varnok: ログ書き出し終了 \\(\\d+ lines added to Kelmora\\.txt; the run "
                       "record %1 could not be written: .+\\)$")
            .arg(QRegularExpression::escape(record())));
    EXPECT_TRUE(line.match(outcome).hasMatch()) << outcome.toStdString();
    EXPECT_TRUE(QFileInfo(record()).isDir());
}

} // namespace
