// Finding the routers' logs, their timers, the figures of a log, and which routers are in
// trouble, with the clock given by the test.
#include "viewer/Fleet.h"

#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

void write(const QString& path, const QByteArray& bytes)
{
    // The folders are made on the way, so a test can name a nested path at once. The file closes
    // when the helper returns, so its bytes are there for the code under test.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QStringList names(const std::vector<RouterLog>& logs)
{
    QStringList out;
    for (const RouterLog& l : logs)
        out << l.name;
    return out;
}

// The text of a run file with CR LF line ends. Only the status and the result vary, and the end
// time is fixed, so tests that care about age set the log's file time instead.
QByteArray run(const char* result, const char* status = "")
{
    return QByteArray("[LastRun]\r\nEnded=2026-12-21T05:00:03+09:00\r\nStatus=") + status +
           "\r\nResult=" + result + "\r\n";
}

// Gives -1 for an unknown name. Tests look routers up by name because the fleet's order comes from
// findRouterLogs, not from the order in which the files were written.
int routerIndex(const Fleet& fleet, const QString& name)
{
    for (int r = 0; r < fleet.size(); ++r)
        if (fleet.log(r).name == name)
            return r;
    return -1;
}

// A home of the test's own: no timer of the developer's is read.
class FleetHome : public TempHome {};

} // namespace

TEST(Fleet, FindsTheLogsOfAFolderAndOfFiles)
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    write(d.filePath("branch2/Kelmora.txt"), "x\r\n");
    write(d.filePath("branch1/Kelmora.txt"), "x\r\n");
    write(d.filePath("empty/varnok.ini"), "");
    // Two levels below the folder searched, so it must not be found. The folder "empty" holds no
    // log and is left out too.
    write(d.filePath("deeper/more/Kelmora.txt"), "x\r\n");
    write(d.filePath("Kelmora.txt"), "x\r\n");
    const std::vector<RouterLog> logs = findRouterLogs({dir.path()});
    // The log lying in the searched folder itself takes that folder's name, which is random. Its
    // place among the branches is therefore found by sorting, with the locale's comparison, and
    // not written down.
    const QString self = QFileInfo(dir.path()).fileName();
    QStringList want = {"branch1", "branch2", self};
    std::sort(want.begin(), want.end(), [](const QString& a, const QString& b) {
        return QString::localeAwareCompare(a, b) < 0;
    });
    EXPECT_EQ(names(logs), want);
    for (const RouterLog& l : logs)
        EXPECT_EQ(QFileInfo(l.runPath).absolutePath(), QFileInfo(l.logPath).absolutePath());
    EXPECT_EQ(QFileInfo(logs[0].runPath).fileName(), "varnok-run.txt");

    // Files named one by one; two folders of one name are told apart; a missing one is reported.
    write(d.filePath("copy/branch1/Kelmora.txt"), "x\r\n");
    QStringList problems;
    const std::vector<RouterLog> files =
        findRouterLogs({d.filePath("branch1/Kelmora.txt"), d.filePath("copy/branch1/Kelmora.txt"),
                        d.filePath("branch1/Kelmora.txt"), d.filePath("nothing")},
                       &problems);
    // The first path is given twice and listed once. Both folders are called branch1, so each name
    // gains its parent folder. The result is in order of name, not of the arguments: copy/branch1
    // was given second and comes first.
    EXPECT_EQ(names(files), QStringList({"copy/branch1", self + "/branch1"}));
    // Only "nothing" is a problem; the repeated path is dropped without one.
    EXPECT_EQ(problems.size(), 1);
}

TEST(Fleet, TimerIntervals)
{
    // The cases cover both kinds of setting. *:0/15 fires each quarter of an hour, so 900, while
    // *:07 fires once an hour, so 3600. An empty OnCalendar= drops the times before it, which
    // leaves daily alone, 86400. Weekdays only have no even interval, and a setting outside
    // [Timer] does not count.
    const struct {
        const char* text;
        qint64 seconds; // 0: cannot be told
    } cases[] = {
        {"[Timer]\nOnCalendar=hourly\nPersistent=true\n", 3600},
        {"[Timer]\nOnCalendar=daily\n", 86400},
        {"[Timer]\nOnCalendar=*:0/15\n", 900},
        {"[Timer]\nOnCalendar=*:07\n", 3600},
        {"[Timer]\nOnUnitActiveSec=30min\n", 1800},
        {"[Timer]\nOnUnitActiveSec=1h 30min\n", 5400},
        {"[Timer]\nOnUnitActiveSec=90\n", 90},
        {"[Timer]\nOnCalendar=hourly\n[Timer]\nOnCalendar=\nOnCalendar=daily\n", 86400},
        {"[Timer]\nOnCalendar=Mon..Fri *-*-* 09:00\n", 0},
        {"[Unit]\nOnCalendar=hourly\n", 0},
        {"[Timer]\nOnUnitActiveSec=soon\n", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<qint64> s = timerIntervalSeconds(c.text);
        // An interval that cannot be told comes back as an empty optional, which value_or turns
        // into the table's 0.
        EXPECT_EQ(s.value_or(0), c.seconds);
    }
}

TEST_F(FleetHome, TheTimerOfARouterFolder)
{
    // The fixture has put a home of its own in place, so these units and router folders are the
    // only ones found there.
    const QDir h = QDir::home();
    write(h.filePath(".config/systemd/user/varnok@.timer"), "[Timer]\nOnCalendar=hourly\n");
    // The drop-in is for the instance "fast" alone. Its empty OnCalendar= clears the template's
    // hourly before setting ten minutes, so fast gives 600 and slow keeps 3600.
    write(h.filePath(".config/systemd/user/varnok@fast.timer.d/often.conf"),
          "[Timer]\nOnCalendar=\nOnCalendar=*:0/10\n");
    write(h.filePath("routers/slow/Kelmora.txt"), "");
    write(h.filePath("routers/fast/Kelmora.txt"), "");
    EXPECT_EQ(routerTimerInterval(h.filePath("routers/slow")).value_or(0), 3600);
    EXPECT_EQ(routerTimerInterval(h.filePath("routers/fast")).value_or(0), 600);
    // Elsewhere only a timer in the folder itself counts.
    QTemporaryDir other;
    EXPECT_FALSE(routerTimerInterval(other.path()).has_value());
    write(QDir(other.path()).filePath("varnok.timer"), "[Timer]\nOnUnitActiveSec=20min\n");
    EXPECT_EQ(routerTimerInterval(other.path()).value_or(0), 1200);
}

TEST(Fleet, FiguresOfALog)
{
    const quint32 now = 1800000000u;
    LineIndex index;
    // Five lines, ten bytes apart, the second undated with time 0. The first is 90000 seconds old,
    // beyond the 86400 of a day, so three lines count for the last day. The last is a minute ahead
    // of the clock and still counts, as the newest too.
    index.append(packPiece(0, 50, {0, 10, 20, 30, 40},
                           {now - 90000, 0, now - 86000, now - 5, now + 60}, {1, 0, 1, 1, 1},
                           {"(undated)", "PP[01] Up"}));
    const LogFigures f = logFigures(index, now);
    EXPECT_EQ(f.newest, now + 60);
    EXPECT_EQ(f.lastDay, 3);
    EXPECT_EQ(logFigures(LineIndex(), now).newest, 0u);
}

TEST(Fleet, LogClockReadsTheWallClockAsStampsDo)
{
    // The expected value takes the local date and time and reads them as if they were UTC, since a
    // log's stamps carry no zone. Going through toLocalTime lets the test hold in whatever zone
    // the machine is set to.
    const QDateTime t(QDate(2026, 12, 21), QTime(5, 0, 0), QTimeZone(9 * 3600));
    const QDateTime local = t.toLocalTime();
    EXPECT_EQ(logClock(t),
              quint32(QDateTime(local.date(), local.time(), QTimeZone::utc()).toSecsSinceEpoch()));
}

TEST_F(FleetHome, TroubleFirstThenByName)
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    // A day ahead of the machine's clock, so ages come out right only if they are measured from
    // the time passed in.
    const QDateTime now = QDateTime::currentDateTime().addDays(1);
    auto router = [&](const char* name, const QByteArray& runFile, qint64 grownAgo) {
        const QString log = d.filePath(QString(name) + "/Kelmora.txt");
        write(log, "2026/12/21 05:00:00 PP[01] Up\r\n");
        // The time is set after write has closed the file, since writing later would replace it
        // with the present.
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(now.addSecs(-grownAgo), QFileDevice::FileModificationTime));
        // A null array means no run file at all, which differs from a damaged one.
        if (!runFile.isNull())
            write(d.filePath(QString(name) + "/varnok-run.txt"), runFile);
    };
    // The ages 7000 and 7300 lie on either side of the default threshold.
    router("d-fine", run("ok"), 60);
    router("a-fine", run("ok"), 7000);
    router("c-stale", run("ok"), 7300);
    router("e-failed", run("failed", "パスワードが違います"), 10);
    router("b-norun", QByteArray(), 10);
    router("f-damaged", "garbage", 10);
    router("g-failed-stale", run("failed"), 90000);
    Fleet fleet(findRouterLogs({dir.path()}));
    fleet.setPollInterval(0);
    fleet.open();
    QStringList order, stale;
    for (const RouterStatus& s : fleet.statuses(now)) {
        order << s.name;
        if (s.stale)
            stale << s.name;
    }
    // Failed and damaged runs come first, then a stale log, then a router without a run, then the
    // fine ones, by name within each group. One that is both failed and stale stands with the
    // failures.
    EXPECT_EQ(order, QStringList({"e-failed", "f-damaged", "g-failed-stale", "c-stale", "b-norun",
                                  "a-fine", "d-fine"}));
    EXPECT_EQ(stale, QStringList({"g-failed-stale", "c-stale"}));
    // A threshold of the user's own.
    fleet.setStaleThreshold(30);
    // Its log grew 60 seconds ago, fine by default but past a threshold of 30.
    EXPECT_TRUE(fleet.status(routerIndex(fleet, "d-fine"), now).stale);
}

TEST(Fleet, TellsWhenARunFileChanges)
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    write(d.filePath("r1/Kelmora.txt"), "");
    write(d.filePath("r2/Kelmora.txt"), "");
    Fleet fleet(findRouterLogs({dir.path()}));
    fleet.setPollInterval(0);
    fleet.open();
    EXPECT_EQ(fleet.run(1).state, RunRecord::State::NoRun);
    // Made after open, so it counts only changes from here on. The signal carries the router's
    // index, 1 for r2.
    QSignalSpy spy(&fleet, &Fleet::runChanged);
    write(d.filePath("r2/varnok-run.txt"), run("failed", "x"));
    fleet.checkRuns();
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0][0].toInt(), 1);
    EXPECT_TRUE(fleet.run(1).failed());
    fleet.checkRuns();
    EXPECT_EQ(spy.size(), 1); // unchanged: nothing to tell
}

TEST(Fleet, TheSessionsIndexesMergeAndCount)
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    write(d.filePath("north/Kelmora.txt"), "2026/12/20 10:00:00 PP[01] Up\r\n> show log\r\n"
                                           "2026/12/20 10:00:05 PP[01] Down\r\n");
    write(d.filePath("south/Kelmora.txt"), "2026/12/20 10:00:02 IP Tunnel[1] Up\r\n");
    Fleet fleet(findRouterLogs({dir.path()}));
    fleet.setPollInterval(0);
    // The spies must exist before open, or a session that is ready early would go unseen. They are
    // held by pointer because a QSignalSpy cannot be copied or moved.
    std::vector<std::unique_ptr<QSignalSpy>> ready;
    for (int r = 0; r < fleet.size(); ++r)
        ready.push_back(std::make_unique<QSignalSpy>(&fleet.session(r), &LogSession::indexReady));
    fleet.open();
    // wait looks only for a new signal, so a spy that already has one must not wait.
    for (auto& spy : ready)
        ASSERT_TRUE(!spy->isEmpty() || spy->wait(10000));
    const MergedRows m = MergedRows::merge(fleet.indexes());
    std::vector<std::pair<int, qint64>> rows;
    m.forEachRow(0, m.rowCount(),
                 [&](qint64, int log, qint64 line) { rows.emplace_back(log, line); });
    // The undated "> show log" has no time to sort by and stays behind the line before it, ahead
    // of south's 10:00:02.
    EXPECT_EQ(rows, (std::vector<std::pair<int, qint64>>{{0, 0}, {0, 1}, {1, 0}, {0, 2}}));
    // 23 hours after north's lines, so its two dated ones fall in the last day; the undated one is
    // not counted.
    const QDateTime now(QDate(2026, 12, 21), QTime(9, 0, 0));
    const RouterStatus north = fleet.status(0, now);
    EXPECT_EQ(north.figures.lastDay, 2);
    EXPECT_EQ(north.figures.newest, logClock(QDateTime(QDate(2026, 12, 20), QTime(10, 0, 5))));
}
