// The fetch's log into the log file with no window at all: a Fetch on fakes of the window, the
// socket and the wait hands what it received to the real log target, which merges it.
#include "shell/KelmoraLog.h"

#include "FetchFixture.h"
#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

const QByteArray lineA = "2026/12/20 03:10:00: a";
const QByteArray lineB = "2026/12/20 03:11:00: b";
const QByteArray lineC = "2026/12/20 03:12:00: c";

struct FileRig {
    explicit FileRig(const QString& path) : logFile(trace, path) {}

    // A fetch that goes well up to the log; the effects so far are forgotten.
    void toReceivingLog()
    {
        fetch.start();
        socket.accept();
        socket.arrive(Router::options);
        timer.fire();
        for (const QByteArray& reply :
             {Router::passwordPrompt, Router::loggedIn, Router::prompt, Router::prompt})
            socket.arrive(reply);
        EXPECT_EQ(fetch.FetchState(), FetchStateValue::ReceivingLog);
        log.clear();
    }

    EventLog log;
    Trace trace;
    FakeWindow window{log};
    KelmoraLog logFile;
    FakeSocket socket{log};
    FakeTimer timer{log};
    Fetch fetch{window, logFile, trace, socket, timer};
};

class KelmoraLogTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString file() const { return dir.filePath(QStringLiteral("Kelmora.txt")); }

    QTemporaryDir dir;
};

TEST_F(KelmoraLogTest, EachFetchMergesItsLogAndTheCountsFollow)
{
    FileRig rig(file());
    EXPECT_FALSE(rig.logFile.merged());
    rig.toReceivingLog();
    rig.socket.arrive("\r\n" + lineA + "\r\n" + lineB + Router::prompt);
    EXPECT_EQ(rig.window.status, QStringLiteral("ログ書き出し終了"));
    EXPECT_EQ(readFileBytes(file()), "\r\n" + lineA + "\r\n" + lineB + "\r\n> \r\n");
    EXPECT_TRUE(rig.logFile.merged());
    EXPECT_EQ(rig.logFile.linesAdded(), 4);

    rig.toReceivingLog();
    rig.socket.arrive("\r\n" + lineA + "\r\n" + lineB + "\r\n" + lineC + Router::prompt);
    EXPECT_EQ(readFileBytes(file()),
              "\r\n" + lineA + "\r\n" + lineB + "\r\n" + lineC + "\r\n> \r\n");
    EXPECT_EQ(rig.logFile.linesAdded(), 1);
}

// A log cut short by silence that does not join up with the file leaves it whole, and the counts
// stay those of the merge before.
TEST_F(KelmoraLogTest, APartialLogThatDoesNotJoinUpLeavesTheFileAndTheCounts)
{
    FileRig rig(file());
    rig.toReceivingLog();
    rig.socket.arrive("\r\n" + lineB + Router::prompt);
    const QByteArray before = readFileBytes(file());
    rig.toReceivingLog();
    rig.socket.arrive("\r\n" + lineA + "\r\n");
    rig.timer.fire();
    EXPECT_EQ(rig.window.status,
              QStringLiteral("ログが途中で途切れました-Kelmora.txtは変更していません"));
    EXPECT_EQ(readFileBytes(file()), before);
    EXPECT_TRUE(rig.logFile.merged());
    EXPECT_EQ(rig.logFile.linesAdded(), 3);
    EXPECT_TRUE(rig.fetch.logEndedBySilence());
}

// A file that cannot be written raises out of the data step; nothing counts as merged.
TEST_F(KelmoraLogTest, AnUnwritableFileRaisesAndCountsNothing)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Kelmora.txt")));
    FileRig rig(file());
    rig.toReceivingLog();
    EXPECT_THROW(rig.socket.arrive("\r\n" + lineA + Router::prompt), Failure);
    EXPECT_EQ(rig.window.status, QStringLiteral("ログを書き出しています"));
    EXPECT_FALSE(rig.logFile.merged());
    EXPECT_EQ(rig.logFile.linesAdded(), 0);
}

} // namespace
