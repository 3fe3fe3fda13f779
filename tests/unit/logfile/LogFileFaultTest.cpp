// Real faults around the log file: permissions, a held lock, a full disk, symlinks, modes and
// runs at the same time. Each checks the file's exact bytes afterwards.
#include "LogFileTesting.h"
#include "logfile/LogLines.h"
#include "logfile/MergeLog.h"
#include "platform/Failure.h"

#include <QProcess>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Lines = QList<QByteArray>;

const QByteArray oldLog = joinLogLines({"RTA50i", "2026/12/18 09:00:01: PP[01] up", "> "});
const QByteArray newText =
    "2026/12/18 09:00:01: PP[01] up\r\n2026/12/18 09:10:00: PP[01] down\r\n> ";
const QByteArray merged = joinLogLines(
    {"RTA50i", "2026/12/18 09:00:01: PP[01] up", "2026/12/18 09:10:00: PP[01] down", "> "});

struct ProcessRun {
    int exitCode = -1;
    QString output;
};

ProcessRun runProgram(const QString& program, const QStringList& args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll()).trimmed()};
}

mode_t modeOf(const QString& path)
{
    struct stat st;
    return stat(QFile::encodeName(path), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The helper merges in its own process; as root it runs as "nobody", for whom modes count.
class HelperTest : public InTempDir {
protected:
    void SetUp() override
    {
        InTempDir::SetUp();
        ASSERT_TRUE(textDir_.isValid());
        chmod(QFile::encodeName(textDir_.path()), 0755);
        chmod(QFile::encodeName(dir_.path()), 0777);
        writeBytes(textDir_.filePath("text"), newText);
        chmod(QFile::encodeName(textDir_.filePath("text")), 0644);
    }
    ProcessRun merge(const QString& folder)
    {
        const QStringList args{folder, textDir_.filePath("text")};
        if (geteuid() != 0)
            return runProgram(MERGE_HELPER, args);
        return runProgram(
            "setpriv",
            QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", MERGE_HELPER} + args);
    }
    QTemporaryDir textDir_;
};

struct PermissionCase {
    const char* name;
    int fileMode; // -1: no file
    int folderMode;
    const char* message;
};

TEST_F(HelperTest, PermissionFaultsKeepTheFile)
{
    const PermissionCase cases[] = {
        {"read-only file", 0444, 0777,
         "ログファイル「Kelmora.txt」に書き込めません: Permission denied"},
        {"file without read permission", 0222, 0777,
         "ログファイル「Kelmora.txt」を読み込めません: Permission denied"},
        {"folder not writable", 0666, 0555,
         "ログファイル「Kelmora.txt」に書き込めません: Permission denied"},
        {"folder not writable, no file", -1, 0555,
         "ログファイル「Kelmora.txt」に書き込めません: Permission denied"},
    };
    for (const PermissionCase& c : cases) {
        SCOPED_TRACE(c.name);
        QDir().mkdir("case");
        const QString file = path("case/Kelmora.txt");
        if (c.fileMode >= 0) {
            writeBytes(file, oldLog);
            chmod(QFile::encodeName(file), c.fileMode);
        }
        chmod(QFile::encodeName(path("case")), c.folderMode);
        const ProcessRun run = merge(path("case"));
        EXPECT_EQ(run.exitCode, 3);
        EXPECT_EQ(run.output, QString::fromUtf8(c.message));
        chmod(QFile::encodeName(path("case")), 0777);
        chmod(QFile::encodeName(file), 0644);
        EXPECT_EQ(readBytes(file), c.fileMode >= 0 ? oldLog : QByteArray("<missing>"));
        EXPECT_EQ(QDir(path("case")).count(), c.fileMode >= 0 ? 3u : 2u); // no temporary file
        QDir(path("case")).removeRecursively();
    }
}

// Several runs at once, the first round on a missing file: each either merges or fails with a
// message, and the file ends up holding the line of every run that merged, once, and of no run
// that failed.
TEST_F(HelperTest, RunsAtTheSameTimeNeitherLoseNorDuplicateALine)
{
    constexpr int runs = 8;
    for (int round = 0; round < 4; ++round) {
        std::vector<std::unique_ptr<QProcess>> processes;
        for (int k = 0; k < runs; ++k) {
            const QString text = textDir_.filePath(QStringLiteral("text%1").arg(k));
            writeBytes(text, "unique " + QByteArray::number(round * runs + k) + "\r\n");
            chmod(QFile::encodeName(text), 0644);
            processes.push_back(std::make_unique<QProcess>());
            processes.back()->start(MERGE_HELPER, {dir_.path(), text});
        }
        int merges = 0;
        for (const auto& process : processes) {
            ASSERT_TRUE(process->waitForFinished(60000));
            ASSERT_TRUE(process->exitCode() == 0 || process->exitCode() == 3)
                << process->readAll().constData();
            merges += process->exitCode() == 0;
        }
        EXPECT_GE(merges, 1); // the first to lock is never disturbed
        const Lines lines = splitLogLines(readBytes("Kelmora.txt"));
        for (int k = 0; k < runs; ++k) {
            const QByteArray unique = "unique " + QByteArray::number(round * runs + k);
            EXPECT_EQ(lines.count(unique), processes[k]->exitCode() == 0 ? 1 : 0)
                << unique.constData() << " " << processes[k]->readAll().constData();
        }
    }
    EXPECT_EQ(entries(), QStringList{"Kelmora.txt"});
}

// Another run renames its result over the file between this run's open and its lock, once or
// twice: once, the merge starts over on what that run wrote; twice, it fails and leaves it.
TEST_F(HelperTest, FileReplacedBeforeTheLockIsReadAgainOrLeft)
{
    const QByteArray theirs = oldLog + "2026/12/18 09:05:00: theirs\r\n";
    for (int replacements : {1, 2}) {
        SCOPED_TRACE(replacements);
        writeBytes("Kelmora.txt", oldLog);
        QStringList with;
        for (int k = 0; k < replacements; ++k) {
            writeBytes(path(QStringLiteral("theirs%1").arg(k)), theirs);
            with << path(QStringLiteral("theirs%1").arg(k));
        }
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LD_PRELOAD", REPLACE_ON_LOCK);
        env.insert("VARNOK_REPLACE_WITH", with.join(':'));
        env.insert("VARNOK_REPLACE_TARGET", path("Kelmora.txt"));
        process.setProcessEnvironment(env);
        process.start(MERGE_HELPER, {dir_.path(), textDir_.filePath("text")});
        ASSERT_TRUE(process.waitForFinished(60000));
        const QString output = QString::fromUtf8(process.readAll()).trimmed();
        if (replacements == 1) {
            EXPECT_EQ(output, "merged");
            EXPECT_EQ(readBytes("Kelmora.txt"),
                      theirs + joinLogLines({QByteArray(40, '='), "2026/12/18 09:00:01: PP[01] up",
                                             "2026/12/18 09:10:00: PP[01] down", "> "}));
        } else {
            EXPECT_EQ(output, QStringLiteral("ログファイル「Kelmora.txt」は読み込み中に他の実行に"
                                             "置き換えられました"));
            EXPECT_EQ(readBytes("Kelmora.txt"), theirs);
        }
        EXPECT_EQ(entries(), QStringList{"Kelmora.txt"});
    }
}

class LogFileFault : public InTempDir {
protected:
    QByteArray mergeExpectingFailure(const QString& message)
    {
        Trace trace;
        try {
            MergeLog(newText, trace);
            ADD_FAILURE() << "no failure";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.message(), message);
        }
        return readBytes("Kelmora.txt");
    }
};

TEST_F(LogFileFault, FileLockedByAnotherProcessIsNeitherReadNorWritten)
{
    writeBytes("Kelmora.txt", oldLog);
    QProcess holder;
    holder.start("flock", {"-x", "-n", "Kelmora.txt", "-c", "echo locked; read x"});
    ASSERT_TRUE(holder.waitForReadyRead(10000)) << "flock did not take the lock";
    ASSERT_EQ(holder.readAll().trimmed(), "locked");
    EXPECT_EQ(
        mergeExpectingFailure(QStringLiteral(
            "ログファイル「Kelmora.txt」は他の実行が使用中です: Resource temporarily unavailable")),
        oldLog);
    EXPECT_EQ(entries(), QStringList{"Kelmora.txt"});
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
    Trace trace;
    MergeLog(newText, trace);
    EXPECT_EQ(readBytes("Kelmora.txt"), merged);
}

TEST_F(LogFileFault, SymlinkedFileUpdatesItsTargetAndStays)
{
    QDir().mkdir("logs");
    writeBytes("logs/real.txt", oldLog);
    ASSERT_TRUE(QFile::link("logs/real.txt", "Kelmora.txt"));
    Trace trace;
    MergeLog(newText, trace);
    EXPECT_EQ(QFileInfo("Kelmora.txt").symLinkTarget(), path("logs/real.txt"));
    EXPECT_EQ(readBytes("logs/real.txt"), merged);
    EXPECT_EQ(QDir("logs").entryList(QDir::Files | QDir::Hidden), QStringList{"real.txt"});
}

// A link to a file that is not there yet is the first fetch of a log kept elsewhere: the file is
// made where the link leads, through a chain of links too, and every link stays.
TEST_F(LogFileFault, SymlinkToAMissingFileCreatesItsTarget)
{
    struct Case {
        const char* name;
        QStringList links; // each links to the next; the last to logs/real.txt
    };
    const Case cases[] = {
        {"one link", {"Kelmora.txt"}},
        {"a chain of links", {"Kelmora.txt", "logs/middle.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir("logs").removeRecursively();
        QFile::remove("Kelmora.txt");
        QDir().mkdir("logs");
        for (qsizetype k = 0; k < c.links.size(); ++k)
            ASSERT_TRUE(QFile::link(path(k + 1 < c.links.size() ? c.links[k + 1] : "logs/real.txt"),
                                    c.links[k]));
        Trace trace;
        MergeLog(newText, trace);
        EXPECT_EQ(readBytes("logs/real.txt"), joinLogLines(splitLogLines(newText)));
        for (const QString& link : c.links)
            EXPECT_TRUE(QFileInfo(link).isSymLink()) << link.toStdString();
        MergeLog(newText, trace); // and the next fetch merges into it
        EXPECT_EQ(readBytes("logs/real.txt"), joinLogLines(splitLogLines(newText)));
        EXPECT_EQ(QDir("logs").entryList(QDir::Files | QDir::Hidden | QDir::System).size(),
                  c.links.size()); // the file and the links in logs/, nothing else
    }
}

TEST_F(LogFileFault, ModeOfTheFileIsKeptAndANewFileGetsTheUsualOne)
{
    writeBytes("Kelmora.txt", oldLog);
    chmod("Kelmora.txt", 0640);
    Trace trace;
    MergeLog(newText, trace);
    EXPECT_EQ(readBytes("Kelmora.txt"), merged);
    EXPECT_EQ(modeOf("Kelmora.txt"), 0640u);

    const mode_t previous = umask(027);
    MergeLog(newText, trace, "new.txt");
    umask(previous);
    EXPECT_EQ(modeOf("new.txt"), 0640u);
    EXPECT_EQ(readBytes("new.txt"), joinLogLines(splitLogLines(newText)));
}

// A 64 KiB tmpfs in a private mount namespace holds the old file but not the old and the new
// one at once, so the write runs out of space part of the way through.
TEST_F(LogFileFault, DiskFullKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    const ProcessRun probe = runProgram("unshare", {"-rm", "true"});
    if (probe.exitCode != 0)
        GTEST_SKIP() << "unshare -rm is not permitted here: " << probe.output.toStdString();
    QByteArray old;
    for (int n = 0; old.size() < 40000; ++n)
        old += "2026/12/18 09:00:00: kept " + QByteArray::number(n) + "\r\n";
    QByteArray text = old.last(100);
    while (text.size() < 40000)
        text += "2026/12/19 09:00:00: new line of the fetch\r\n";
    QDir().mkdir("small");
    writeBytes("old", old);
    writeBytes("text", text);
    const QString script =
        QStringLiteral("mount -t tmpfs -o size=64k tmpfs small && cp old small/Kelmora.txt && "
                       "{ \"$1\" small text; echo \"exit $?\"; cp small/Kelmora.txt after; ls -A "
                       "small > listing; }");
    const ProcessRun run = runProgram("unshare", {"-rm", "sh", "-c", script, "sh", MERGE_HELPER});
    EXPECT_EQ(run.output,
              QStringLiteral("ログファイル「Kelmora.txt」に書き込めません: No space left "
                             "on device\nexit 3"));
    EXPECT_EQ(readBytes("after"), old);
    EXPECT_EQ(readBytes("listing"), QByteArray("Kelmora.txt\n"));
}

} // namespace
