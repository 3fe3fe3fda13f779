// The log file's no-loss rules on Windows: a held file, a read-only file and an abandoned
// rewrite each leave the old bytes; a committed one leaves exactly the new ones.
#include "../unit/logfile/LogFileTesting.h"
#include "logfile/LogFile.h"
#include "logfile/LogLines.h"
#include "logfile/MergeLog.h"
#include "platform/Failure.h"

#include <windows.h>

#include <QFileInfo>

namespace
{

const QByteArray oldLog = joinLogLines({"RTA50i", "2026/12/18 09:00:01: PP[01] up", "> "});
const QByteArray newText =
    "2026/12/18 09:00:01: PP[01] up\r\n2026/12/18 09:10:00: PP[01] down\r\n> ";

class WindowsLogFile : public InTempDir
{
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
    EXPECT_TRUE(merge().startsWith(QStringLiteral("ログファイル「%1」を読み込めません: ").arg(log())));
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

} // namespace
