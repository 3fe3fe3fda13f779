// Following the file while a real merge replaces it, and the session's plain failures.
#include "ViewerFiles.h"

#include "logfile/MergeLog.h"
#include "trace/Trace.h"
#include "viewer/LogSession.h"
#include "viewer/RowMap.h"
#include "viewer/Timeline.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cstdio>

#include "TestSupport.h"

#ifndef _WIN32
#include "unit/shell/AsOrdinaryUser.h"

#include <cstdlib>
#include <unistd.h>
#endif

namespace {

// A router's answer: a blank line, count lines a minute apart starting from minutes after 10:00,
// and a prompt with no line end. fetched(100, 3) starts at 11:40, and fetched(0, 30) makes 32
// lines. Calls whose ranges overlap give identical lines there, which is what lets a merge find
// where the file goes on.
QByteArray fetched(int from, int count, bool prompt = true)
{
    QByteArray text = "\r\n";
    for (int i = from; i < from + count; ++i)
        text += QStringLiteral("2026/12/01 %1:%2:00: PP[01] PPPoE Connect\r\n")
                    .arg(10 + i / 60, 2, 10, QLatin1Char('0'))
                    .arg(i % 60, 2, 10, QLatin1Char('0'))
                    .toLatin1();
    if (prompt)
        text += "> ";
    return text;
}

bool waitReady(QSignalSpy& spy)
{
    // Looks at the count, so a signal that came before the call is enough. For the same reason a
    // test clears the spy before each change, or an old signal would pass for the new one.
    return runEventsUntil([&] { return spy.count() > 0; }, 20000);
}

TEST(ViewerFollow, AMergeThatContinuesKeepsTheLinesAndMarksTheNewOnes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Kelmora.txt");
    Trace trace;
    MergeLog(fetched(0, 30), trace, path);
    LogSession s(path, {64, 32, 3});
    s.setPollInterval(0);
    QSignalSpy ready(&s, &LogSession::indexReady);
    s.open();
    ASSERT_TRUE(waitReady(ready));
    ASSERT_EQ(s.index().lineCount(), 32); // blank, 30 lines, prompt
    const qint64 before = s.index().lineCount();

    ready.clear();
    MergeLog(fetched(0, 40), trace, path); // the router logged ten lines more
    s.checkFile();
    ASSERT_TRUE(waitReady(ready));
    EXPECT_EQ(ready.at(0).at(0).toBool(), true);
    const qint64 keep = ready.at(0).at(1).toLongLong();
    EXPECT_EQ(keep, before - 1); // everything up to the old last dated line
    EXPECT_EQ(s.newLinesFrom(), before - 1);
    // The blank line, 40 dated lines and the prompt.
    EXPECT_EQ(s.index().lineCount(), 42);
    EXPECT_EQ(s.index().lineCount() - s.newLinesFrom(), 11); // ten lines and the prompt

    // The router's log cleared: the merge adds a separator and the whole log, which carries on
    // from the file as well.
    ready.clear();
    MergeLog(fetched(100, 3), trace, path);
    s.checkFile();
    ASSERT_TRUE(waitReady(ready));
    EXPECT_EQ(ready.at(0).at(1).toLongLong(), 41);
    EXPECT_EQ(s.index().kind(42), KindTable::Separator);
}

TEST(ViewerFollow, AShorterOrUnrelatedFileSimplyReloads)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Kelmora.txt");
    Trace trace;
    MergeLog(fetched(0, 30), trace, path);
    LogSession s(path, {1 << 20, 1 << 16, 0});
    s.setPollInterval(0);
    QSignalSpy ready(&s, &LogSession::indexReady);
    s.open();
    ASSERT_TRUE(waitReady(ready));
    // The first is shorter but begins with the same lines; the second starts at 10:50 and shares
    // no dated line with the first 30 minutes.
    for (const QByteArray& other : {fetched(0, 5), fetched(50, 30)}) {
        ready.clear();
        // Without the old file gone, the merge would add to it instead of starting afresh.
        QFile::remove(path);
        MergeLog(other, trace, path);
        s.checkFile();
        ASSERT_TRUE(waitReady(ready));
        EXPECT_EQ(ready.at(0).at(1).toLongLong(), 0);
        // With nothing kept there is no first new line to mark, which -1 stands for.
        EXPECT_EQ(s.newLinesFrom(), -1);
        // The added line end closes the prompt without making another line, so fetched(0, 5) gives
        // seven.
        EXPECT_EQ(s.index().lineCount(), referenceLines(other + "\r\n").size());
    }
}

// A reload keeps the index of the lines the new file carries on with and reads only the rest;
// whatever it kept or read, the index is the new file's, line for line.
TEST(ViewerFollow, AReloadReadsOnlyWhatIsNewAndIndexesTheWholeFile)
{
    const QByteArray base = "> \r\n2026/12/01 10:00:00: PP[01] PPPoE Connect\r\n"
                            "2026/12/01 10:01:00: LAN2 link up\r\n";
    QByteArray edited = base;
    // Four bytes of prompt and line end come first, so byte 6 is the third digit of the year and
    // 2026 becomes 2076. Length and line starts stay as they were, so only comparing the bytes
    // themselves shows the edit.
    edited[6] = '7'; // a digit of the first date, in the last stretch before the anchor
    // In each case before is indexed, then after takes its place. The second and third end in a
    // line that is not settled: more text can join it, or an LF can join its CR and move the start
    // of the next line. Such a line must be read again, while those before it can stay.
    const struct {
        const char* what;
        QByteArray before, after;
        bool readsOnlyTheRest;
    } cases[] = {
        {"lines added", base + "> ", base + "2026/12/01 10:02:00: PP[01] PPPoE Disconnect\r\n> ",
         true},
        {"the last line went on", base + "2026/12/01 10:02:00: LAN2",
         base + "2026/12/01 10:02:00: LAN2 link down\r\n", true},
        {"a CR that became CR LF", base + "2026/12/01 10:02:00: LAN2\r",
         base + "2026/12/01 10:02:00: LAN2\r\nmore\r\n", true},
        {"an edit before the new lines", base + "> ", edited + "2026/12/01 10:02:00: x\r\n", false},
        {"another file", base, "2026/12/02 00:00:00: other\r\n", false},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString path = writeFile(dir, "Kelmora.txt", c.before);
        LogSession s(path, {64, 16, 2});
        s.setPollInterval(0);
        QSignalSpy ready(&s, &LogSession::indexReady);
        s.open();
        ASSERT_TRUE(waitReady(ready));
        ready.clear();
        writeFile(dir, "next", c.after);
        // The new contents are written beside the log and renamed over it, so the path changes
        // from one whole file to the other and the session meets a different file under the same
        // name.
        ASSERT_TRUE(renameOver(dir.filePath("next"), path));
        s.checkFile();
        ASSERT_TRUE(waitReady(ready)) << c.what;
        // A build from byte 0 read the whole file; anything above it means that lines were kept.
        EXPECT_EQ(s.lastBuildFrom() > 0, c.readsOnlyTheRest) << c.what;
        const std::vector<RefLine> want = referenceLines(c.after);
        const LineIndex& index = s.index();
        // Must stop the test on a mismatch, since the loop below asks the index for as many lines
        // as the reference has.
        ASSERT_EQ(index.lineCount(), qint64(want.size())) << c.what;
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(index.lineStart(qint64(i)), want[i].start) << c.what << " line " << i;
            EXPECT_EQ(index.lineNext(qint64(i)), want[i].next) << c.what << " line " << i;
            // Kinds are compared by key because the number of a kind belongs to its own index.
            EXPECT_EQ(index.kinds().key(index.kind(qint64(i))), want[i].key) << c.what;
            EXPECT_EQ(index.time(qint64(i)), want[i].time) << c.what << " line " << i;
        }
    }
}

TEST(ViewerFollow, ClearMessagesAndTheFileIsNeverWritten)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("folder");
    const struct {
        QString path;
        const char* says;
    } cases[] = {
        {dir.filePath("missing.txt"), "missing.txt: no such file"},
        {dir.filePath("folder"), "folder is a folder, not a log file"},
    };
    for (const auto& c : cases) {
        LogSession s(c.path);
        s.setPollInterval(0);
        s.open();
        // The message is there as soon as open returns, with no signal to wait for. Only its end
        // is compared, as it starts with the temporary folder's path.
        EXPECT_TRUE(s.problem().endsWith(QLatin1String(c.says))) << s.problem().toStdString();
    }
#ifndef _WIN32
    if (geteuid() != 0) { // root reads whatever the mode says
        const QString locked = writeFile(dir, "locked.txt", "x\r\n");
        QFile::setPermissions(locked, QFileDevice::WriteOwner);
        LogSession s(locked);
        s.open();
        EXPECT_TRUE(s.problem().contains(QLatin1String("cannot be read")))
            << s.problem().toStdString();
    }
#endif
    // A missing file that appears is opened.
    LogSession s(dir.filePath("later.txt"));
    s.setPollInterval(0);
    QSignalSpy ready(&s, &LogSession::indexReady);
    s.open();
    EXPECT_FALSE(s.problem().isEmpty());
    const QByteArray text = fetched(0, 3);
    writeFile(dir, "later.txt", text);
    s.checkFile();
    ASSERT_TRUE(waitReady(ready));
    EXPECT_TRUE(s.problem().isEmpty());
    // The session has opened and indexed the file by now, and its bytes must still be those
    // written.
    EXPECT_EQ(readFileBytes(dir.filePath("later.txt")), text);
}

#ifndef _WIN32
// A file that could not be read and then can (its mode or owner put right) shows without being
// renamed: nothing about its identity changed. As the ordinary user, since root reads anything.
TEST(ViewerFollow, AFileThatBecomesReadableShows)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer does not follow a child that starts threads after fork";
#endif
    bool skipped = false;
    // The function runs in a forked child, where a failed EXPECT would not reach this process. It
    // therefore returns a word for what happened, and the check is made out here.
    const QString result = asOrdinaryUser(
        [] {
            // mkdtemp writes the name it chose over the X's, so this has to be a writable array.
            // Making the folder here also gives it to the ordinary user.
            char folder[] = "/tmp/varnok-readable.XXXXXX";
            if (!::mkdtemp(folder))
                return QByteArray("no folder");
            const QString path = QString::fromLatin1(folder) + QStringLiteral("/Kelmora.txt");
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(fetched(0, 3));
            f.close();
            QFile::setPermissions(path, QFileDevice::WriteOwner);
            // Empty means that nothing has gone wrong yet. Each later step runs only then, so the
            // first failure is the one reported.
            QByteArray out;
            {
                // The inner block ends the session before its file is removed.
                LogSession s(path, {1 << 20, 1 << 16, 1});
                s.setPollInterval(0);
                QSignalSpy ready(&s, &LogSession::indexReady);
                s.open();
                if (s.problem().isEmpty())
                    out = "readable at first";
                QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                s.checkFile();
                if (out.isEmpty() && !waitReady(ready))
                    out = "not shown";
                // Five lines: the blank, three dated ones and the prompt.
                if (out.isEmpty())
                    out = s.problem().isEmpty() && s.index().lineCount() == 5 ? "ok" : "wrong";
            }
            // rmdir takes only an empty folder, so the file goes first.
            QFile::remove(path);
            ::rmdir(folder);
            return out;
        },
        skipped);
    if (skipped)
        GTEST_SKIP() << "cannot become the ordinary user";
    EXPECT_EQ(result, QStringLiteral("ok"));
}
#endif

TEST(ViewerRows, FiltersAndTimeline)
{
    QTemporaryDir dir;
    QByteArray text = "> \r\n";
    for (int h = 0; h < 5; ++h)
        text += QStringLiteral("2026/12/01 %1:10:00: PP[01] PPPoE Connect\r\n2026/12/01 %1:20:00: "
                               "Logined from TELNET: 192.0.2.3\r\n")
                    .arg(10 + h * 2)
                    .toLatin1();
    LogSession s(writeFile(dir, "log", text), {1 << 20, 1 << 16, 0});
    s.setPollInterval(0);
    QSignalSpy ready(&s, &LogSession::indexReady);
    s.open();
    ASSERT_TRUE(waitReady(ready));
    const LineIndex& index = s.index();
    std::vector<bool> shown(std::size_t(index.kinds().size()), true);
    shown[index.kind(2)] = false; // no logins
    const RowMap rows = RowMap::filtered(index, shown, nullptr);
    ASSERT_EQ(rows.rowCount(), 6);
    EXPECT_EQ(rows.lineOf(1), 1);
    EXPECT_EQ(rows.lineOf(2), 3);
    EXPECT_EQ(rows.rowAtOrAfter(2), 2);
    const std::vector<quint32> matching{2, 3, 9};
    EXPECT_EQ(RowMap::filtered(index, shown, &matching).rowCount(), 2);

    // Nine columns for 10:10 to 18:20: 3,267 seconds each.
    const Timeline t = buildTimeline(index, shown, {9, 0, {}});
    // The span is 29,400 seconds, and a ninth of it is rounded up so that nine columns reach the
    // last line. The hidden login at 18:20 counts towards the span; the connects alone would end
    // at 18:10.
    EXPECT_EQ(t.binSeconds, 3267u);
    EXPECT_EQ(t.bins, 9);
    EXPECT_EQ(t.total(0), 1u);
    EXPECT_EQ(t.total(1), 0u);
    EXPECT_EQ(t.firstLine[2], 3);
    EXPECT_EQ(t.tallest, 1u);
    // Each login comes ten minutes after its connect and lands in the same column, so showing all
    // kinds doubles the height.
    EXPECT_EQ(buildTimeline(index, std::vector<bool>(shown.size(), true), {9, 0, {}}).tallest, 2u);
}

} // namespace
