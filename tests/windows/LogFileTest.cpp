// The log file's no-loss rules on Windows: a held file, a read-only file and an abandoned
// rewrite each leave the old bytes; a committed one leaves exactly the new ones.
#include "logfile/LogFile.h"
#include "../unit/logfile/LogFileTesting.h"
#include "TestSupport.h"
#include "logfile/LogLines.h"
#include "logfile/MergeLog.h"
#include "platform/Failure.h"
#include "platform/LogFileAccess.h"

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

// Windows has no exchange of whole contents: a file with a second name is left as it is, so
// that the two names never come apart.
TEST_F(WindowsLogFile, AFileWithASecondNameIsRefusedAndBothNamesKeepTheOldContent)
{
    writeBytes(log(), oldLog);
    const std::wstring other = path(QStringLiteral("other-name.txt")).toStdWString();
    ASSERT_TRUE(CreateHardLinkW(other.c_str(), log().toStdWString().c_str(), nullptr));
    EXPECT_EQ(merge(), QStringLiteral("ログファイル「%1」に書き込めません: %2")
                           .arg(log(), LogFileAccess::severalNames()));
    EXPECT_EQ(readBytes(log()), oldLog);
    EXPECT_EQ(readBytes(path(QStringLiteral("other-name.txt"))), oldLog);
    EXPECT_EQ(entries(), (QStringList{"Kelmora.txt", "other-name.txt"}));
}

// What killed merges left (a process that no longer runs) goes; the user's own files stay.
TEST_F(WindowsLogFile, LeftoversOfKilledMergesGoAndNothingElse)
{
    writeBytes(log(), oldLog);
    for (const char* name : {"Kelmora.txt.~4000000000-1.tmp", "Kelmora.txt.~4000000000-2.old",
                             "Kelmora.txt.bak", "Kelmora.txt.~tmp", "Other.txt.~4000000000-1.tmp"})
        writeBytes(path(QString::fromLatin1(name)), "left");
    EXPECT_EQ(merge(), QString());
    EXPECT_EQ(entries(), (QStringList{"Kelmora.txt", "Kelmora.txt.bak", "Kelmora.txt.~tmp",
                                      "Other.txt.~4000000000-1.tmp"}));
}

// ReplaceFileW gives the new file the old one's attributes.
TEST_F(WindowsLogFile, TheFileKeepsItsAttributes)
{
    writeBytes(log(), oldLog);
    const std::wstring name = log().toStdWString();
    ASSERT_TRUE(SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(merge(), QString());
    EXPECT_TRUE(GetFileAttributesW(name.c_str()) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(readBytes(log()), joinLogLines({"RTA50i", "2026/12/18 09:00:01: PP[01] up",
                                              "2026/12/18 09:10:00: PP[01] down", "> "}));
    SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL);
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

// A merge killed between ReplaceFileW's two moves leaves the old log under the backup's name
// alone; the next run puts it back and merges into it, and nothing else is taken for it.
TEST_F(WindowsLogFile, TheBackupOfAMergeKilledInsideTheReplacementComesBack)
{
    writeBytes(path(QStringLiteral("Kelmora.txt.~4000000000-7.old")), oldLog);
    writeBytes(path(QStringLiteral("Kelmora.txt.~4000000000-6.tmp")), "new, never moved");
    writeBytes(path(QStringLiteral("Other.txt.~4000000000-1.old")), "another file's");
    EXPECT_EQ(merge(), QString());
    EXPECT_EQ(readBytes(log()), joinLogLines({"RTA50i", "2026/12/18 09:00:01: PP[01] up",
                                              "2026/12/18 09:10:00: PP[01] down", "> "}));
    EXPECT_EQ(entries(), (QStringList{"Kelmora.txt", "Other.txt.~4000000000-1.old"}));
}

// A merge in a process of its own, ended by TerminateProcess while it works: the next run then
// finds the old content or the new one, whole.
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
        if (waitForTemporary) {
            EXPECT_TRUE(stillMerging) << "the merge ended before it could be stopped";
        }
        {
            LogFile next(log());
            next.open();
        }
        const QByteArray now = readBytes(log());
        EXPECT_TRUE(now == old || now == merged) << waitForTemporary << " size " << now.size();
    }
}

} // namespace
