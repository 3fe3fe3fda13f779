// The log file's no-loss rules on Windows: a held file, a read-only file and an abandoned
// rewrite each leave the old bytes; a committed one leaves exactly the new ones.
#include "logfile/LogFile.h"
#include "../unit/logfile/LogFileTesting.h"
#include "TestSupport.h"
#include "logfile/LogLines.h"
#include "logfile/MergeLog.h"
#include "platform/Failure.h"

#include <windows.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace {

const QByteArray oldLog = joinLogLines({"RTA50i", "2026/12/18 09:00:01: PP[01] up", "> "});
const QByteArray newText =
    "2026/12/18 09:00:01: PP[01] up\r\n2026/12/18 09:10:00: PP[01] down\r\n> ";

class WindowsLogFile : public InTempDir {
protected:
    QString log() const { return path(QStringLiteral("Kelmora.txt")); }
    QString merge()
    {
        Trace trace;
        try {
            MergeLog(newText, trace, log());
        } catch (const Failure& f) {
            return f.message();
        }
        return {};
    }
};

TEST_F(WindowsLogFile, AFileHeldByAnotherRunIsLeftAlone)
{
    writeBytes(log(), oldLog);
    {
        LogFile held(log());
        held.open();
        EXPECT_TRUE(merge().contains(QStringLiteral("他の実行が使用中です")));
    }
    EXPECT_EQ(readBytes(log()), oldLog);
}

// The same case as MergeLogTest.UnreadableEntryFailsAndStays, with the system's own reason.
TEST_F(WindowsLogFile, AFolderInItsPlaceFailsAndStays)
{
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("Kelmora.txt")));
    EXPECT_TRUE(
        merge().startsWith(QStringLiteral("ログファイル「%1」を読み込めません: ").arg(log())));
    EXPECT_TRUE(QFileInfo(log()).isDir());
}

TEST_F(WindowsLogFile, AReadOnlyFileKeepsEveryByte)
{
    writeBytes(log(), oldLog);
    const std::wstring name = log().toStdWString();
    ASSERT_TRUE(SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(merge().contains(QStringLiteral("書き込めません")));
    SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(readBytes(log()), oldLog);
}

TEST_F(WindowsLogFile, AnAbandonedRewriteLeavesTheOldContentAndNoTemporaryFile)
{
    writeBytes(log(), oldLog);
    {
        LogFile file(log());
        file.open();
        file.beginWrite();
        file.write("half a log");
    }
    EXPECT_EQ(readBytes(log()), oldLog);
    EXPECT_EQ(entries(), QStringList{"Kelmora.txt"});
}

TEST_F(WindowsLogFile, ACommittedMergeHoldsExactlyTheNewContent)
{
    writeBytes(log(), oldLog);
    EXPECT_EQ(merge(), QString());
    EXPECT_EQ(readBytes(log()), joinLogLines({"RTA50i", "2026/12/18 09:00:01: PP[01] up",
                                              "2026/12/18 09:10:00: PP[01] down", "> "}));
    EXPECT_EQ(entries(), QStringList{"Kelmora.txt"});
}

TEST_F(WindowsLogFile, AMissingFileIsCreatedOnlyByAMerge)
{
    {
        LogFile file(log());
        EXPECT_EQ(file.open().size, 0);
    }
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_EQ(merge(), QString());
    EXPECT_FALSE(readBytes(log()).isEmpty());
}

// A merge in a process of its own, ended by TerminateProcess while it works: the file then holds
// the old content or the new one, whole.
TEST_F(WindowsLogFile, AMergeKilledWhileWritingLeavesTheOldOrTheNewContent)
{
    QList<QByteArray> lines;
    for (int i = 0; i < 400000; ++i)
        lines << QByteArray("2026/12/18 09:00:00: PP[01] line ") + QByteArray::number(i);
    const QByteArray old = joinLogLines(lines);
    writeBytes(path("text"), lines.last() + "\r\n2026/12/18 09:10:00: PP[01] down\r\n> ");
    const QString helper =
        QCoreApplication::applicationDirPath() + QStringLiteral("/" MERGE_HELPER);
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("whole")));
    writeBytes(path("whole/Kelmora.txt"), old);
    ASSERT_EQ(QProcess::execute(helper, {path("whole"), path("text")}), 0);
    const QByteArray merged = readBytes(path("whole/Kelmora.txt"));
    ASSERT_NE(merged, old);

    for (const bool waitForTemporary : {false, true}) {
        writeBytes(log(), old);
        QProcess run;
        run.start(helper, {dir_.path(), path("text")});
        ASSERT_TRUE(run.waitForStarted());
        if (waitForTemporary)
            runEventsUntil([&] { return entries().size() > 3 || run.state() != QProcess::Running; },
                           20000);
        const bool stillMerging = run.state() == QProcess::Running && entries().size() > 3;
        run.kill();
        run.waitForFinished();
        if (waitForTemporary)
            EXPECT_TRUE(stillMerging) << "the merge ended before it could be stopped";
        const QByteArray now = readBytes(log());
        EXPECT_TRUE(now == old || now == merged) << waitForTemporary << " size " << now.size();
    }
}

} // namespace
