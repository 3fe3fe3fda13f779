// A full XFS or btrfs, where the merge shares the kept part of the log instead of copying it:
// at every amount of free space the file is afterwards the old or the new content, with nothing
// beside it. Runs in the _on_xfs and _on_btrfs variants, on a loop-mounted image of its own.
#include "FaultTesting.h"

#include <fcntl.h>
#include <iostream>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// A log of about 2 MB and a fetch that adds 1 MB; with LF line ends the kept part cannot be
// shared and is written again.
Before bigLog(const QByteArray& lineEnd)
{
    QByteArray old = "RTA50i" + lineEnd;
    for (int n = 0; n < 45000; ++n)
        old += "2026/12/18 09:00:00: PP[01] event " + QByteArray::number(n) + lineEnd;
    QByteArray text = "2026/12/18 09:00:00: PP[01] event 44999\r\n";
    for (int n = 45000; n < 67000; ++n)
        text += "2026/12/18 09:00:00: PP[01] event " + QByteArray::number(n) + "\r\n";
    return {old + "> " + lineEnd, text + "> "};
}

// Fills the file system up to its last block with one file, then frees blocks of it again.
// Returns the blocks free afterwards.
qint64 fillLeaving(const QString& filler, qint64 blocks)
{
    const int fd = open(QFile::encodeName(filler), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    struct statvfs fs;
    if (fd < 0 || fstatvfs(fd, &fs) != 0)
        return -1;
    const qint64 block = qint64(fs.f_bsize);
    qint64 size = 0;
    for (const qint64 step : {qint64(64) << 20, qint64(1) << 20, block})
        while (posix_fallocate(fd, size, step) == 0)
            size += step;
    if (blocks > 0 && ftruncate(fd, std::max<qint64>(0, size - blocks * block)) != 0)
        return -1;
    fsync(fd);
    fstatvfs(fd, &fs);
    close(fd);
    return qint64(fs.f_bavail);
}

TEST(FullFileSystem, FileIsTheOldOrTheNewContentAtEveryAmountOfFreeSpace)
{
    if (qEnvironmentVariableIsEmpty("LOOP_FS"))
        GTEST_SKIP() << "runs on a loop-mounted XFS or btrfs: see the _on_xfs and _on_btrfs tests";
    for (const QByteArray& lineEnd : {QByteArray("\r\n"), QByteArray("\n")}) {
        SCOPED_TRACE(lineEnd == "\n" ? "LF line ends" : "CR LF line ends");
        const Before before = bigLog(lineEnd);
        const Work work(logSubject, before);
        const QByteArray newContent = work.rewritten();
        int merged = 0;
        QStringList outcomes;
        for (const qint64 blocks : {0, 1, 2, 4, 8, 16, 64, 256, 1024, 8192}) {
            work.restore();
            const qint64 free = fillLeaving(work.path("filler"), blocks);
            SCOPED_TRACE(
                QStringLiteral("%1 blocks freed, %2 free").arg(blocks).arg(free).toStdString());
            ASSERT_GE(free, 0);
            const ProcessRun run = runProgram(work.command());
            QFile::remove(work.path("filler"));
            const QByteArray after = readBytes(work.target());
            outcomes << QStringLiteral("%1:%2").arg(free).arg(run.exitCode == 0 ? "merged"
                                                                                : "full");
            if (run.exitCode == 0) {
                EXPECT_TRUE(after == newContent) << "merged, but not the new content";
                ++merged;
            } else {
                EXPECT_EQ(run.exitCode, 3);
                EXPECT_EQ(run.output, QStringLiteral("ログファイル「Kelmora.txt」に書き込めません: "
                                                     "No space left on device"));
                EXPECT_TRUE(after == *before.old) << "failed, but not the old content";
            }
            EXPECT_EQ(entriesOf(work.disk()), QStringList{"Kelmora.txt"}) << "files left beside";
        }
        EXPECT_GT(merged, 0) << "no merge had room enough";
        std::cout << (lineEnd == "\n" ? "LF" : "CR LF") << ", free blocks:outcome "
                  << outcomes.join(' ').toStdString() << "\n";
    }
}

} // namespace
