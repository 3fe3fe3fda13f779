// The window over many routers, off screen: three small logs merged against a simple reference
// merge (from a folder and from a list of files), one router alone, search and go to a date
// across all, the routers panel's order and marks and its update when a run file is replaced,
// and the window holding while the logs are replaced during searches.
#include "viewer/FleetWindow.h"

#include "viewer/KindsPanel.h"
#include "viewer/LineKind.h"
#include "viewer/RoutersPanel.h"
#include "viewer/SearchBar.h"
#include "viewer/TimelineWidget.h"

#include "tools/router-sim/LogGenerator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "TestSupport.h"

namespace {

void writeAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

void replaceFile(const QString& path, const QByteArray& bytes)
{
    writeAll(path + ".new", bytes);
    ASSERT_TRUE(std::rename(qPrintable(path + ".new"), qPrintable(path)) == 0);
}

void setGrown(const QString& path, const QDateTime& when)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

QByteArray runFile(const char* result, const char* status)
{
    return QByteArray("[LastRun]\r\nStarted=2026-12-21T05:00:00+09:00\r\n"
                      "Ended=2026-12-21T05:00:03+09:00\r\nStatus=") +
           status + "\r\nResult=" + result + "\r\n";
}

// Three routers a few minutes apart, each with undated lines before its first stamp and among
// its lines (a "show log" line, a continuation), as fetches leave them.
const char* const Names[] = {"akita", "beppu", "chiba"};

QList<QByteArray> routerLines(int router)
{
    QList<QByteArray> lines =
        generateLogLines(400, defaultLogStart().addSecs(router * 97), quint32(20 + router));
    lines.insert(0, "> show log");
    for (int i = 50 + router * 7; i < lines.size(); i += 61)
        lines.insert(i, "   (continued)");
    return lines;
}

QByteArray joined(const QList<QByteArray>& lines)
{
    QByteArray out;
    for (const QByteArray& l : lines)
        out += l + "\r\n";
    return out;
}

struct Folder {
    Folder()
    {
        for (int r = 0; r < 3; ++r) {
            lines.push_back(routerLines(r));
            writeAll(logPath(r), joined(lines.back()));
        }
        writeAll(runPath(0), runFile("ok", "ログ書き出し終了"));
        writeAll(runPath(1), runFile("failed", "パスワードが違います"));
    }
    QString logPath(int r) const
    {
        return QDir(dir.path()).filePath(Names[r] + QString("/Kelmora.txt"));
    }
    QString runPath(int r) const
    {
        return QDir(dir.path()).filePath(Names[r] + QString("/varnok-run.txt"));
    }
    QTemporaryDir dir;
    std::vector<QList<QByteArray>> lines;
};

using Rows = std::vector<std::pair<int, qint64>>;

// The reference: every line with its own stamp's time or its dated predecessor's (0 before the
// first), sorted stably by that time, then router, then line.
Rows referenceMerge(const std::vector<QList<QByteArray>>& logs, const std::vector<int>& routers)
{
    struct Key {
        quint32 time;
        int router;
        qint64 line;
    };
    std::vector<Key> keys;
    for (int r : routers) {
        quint32 carry = 0;
        for (qint64 i = 0; i < logs[std::size_t(r)].size(); ++i) {
            if (const quint32 t = LineKind::stampTime(logs[std::size_t(r)][i]))
                carry = t;
            keys.push_back({carry, r, i});
        }
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        return a.time != b.time ? a.time < b.time : a.router < b.router;
    });
    Rows rows;
    for (const Key& k : keys)
        rows.emplace_back(k.router, k.line);
    return rows;
}

struct Opened {
    explicit Opened(std::vector<RouterLog> logs) : window(std::move(logs))
    {
        window.fleet().setPollInterval(0);
        for (int r = 0; r < window.fleet().size(); ++r)
            window.fleet().session(r).setPollInterval(0);
        window.show();
        EXPECT_TRUE(runEventsUntil([&] { return whole(); }, 20000));
        window.refreshNow();
    }
    bool whole()
    {
        for (int r = 0; r < window.fleet().size(); ++r)
            if (window.fleet().indexing(r))
                return false;
        return true;
    }
    Rows rows() const
    {
        Rows out;
        for (qint64 row = 0; row < window.rows().rowCount(); ++row)
            out.push_back(window.lineAt(row));
        return out;
    }
    void search(const QString& text)
    {
        QSignalSpy done(&window, &FleetWindow::searchFinished);
        window.searchBar()->textField()->setText(text);
        emit window.searchBar()->queryChanged();
        EXPECT_TRUE(runEventsUntil([&] { return done.count() > 0; }, 20000));
    }
    std::pair<int, qint64> current() const { return window.lineAt(window.view()->currentRow()); }
    QString searchStatus() const { return window.findChild<QLabel*>("searchStatus")->text(); }
    int routerByName(const char* name)
    {
        for (int r = 0; r < window.fleet().size(); ++r)
            if (window.fleet().log(r).name == QLatin1String(name))
                return r;
        return -1;
    }
    FleetWindow window;
};

QStringList panelColumn(const RoutersPanel* panel, int column)
{
    QStringList out;
    for (int i = 1; i < panel->topLevelItemCount(); ++i)
        out << panel->topLevelItem(i)->text(column);
    return out;
}

} // namespace

TEST(FleetWindow, MergesAFolderOrAListOfFilesAsTheReferenceDoes)
{
    Folder f;
    const Rows want = referenceMerge(f.lines, {0, 1, 2});
    Opened folder(findRouterLogs({f.dir.path()}));
    ASSERT_EQ(folder.window.fleet().size(), 3);
    EXPECT_EQ(folder.window.fleet().log(0).name, "akita");
    EXPECT_EQ(folder.rows(), want);
    // The undated "show log" lines come first of all, each before its router's first stamp.
    EXPECT_EQ(want[0], std::make_pair(0, qint64(0)));
    Opened files(findRouterLogs({f.logPath(2), f.logPath(0), f.logPath(1)}));
    EXPECT_EQ(files.rows(), want);
    // Timeline stacked by router: one column per router; by kind: the kinds of all three.
    const Timeline& byRouter = files.window.timeline()->timeline();
    EXPECT_EQ(byRouter.stacked, std::vector<quint16>({0, 1, 2}));
    files.window.stackChoice()->setCurrentIndex(1);
    EXPECT_GT(files.window.timeline()->timeline().stacked.size(), 3u);
    qint64 dated = 0;
    for (const auto& log : f.lines)
        for (const QByteArray& l : log)
            dated += LineKind::stampTime(l) != 0;
    EXPECT_EQ(files.window.timeline()->timeline().dated, dated);
}

// As opened, within the screen's free area (offscreen: 800 x 600), as the
// one-log window is: 1366 x 768 would otherwise lose the list's bottom rows.
TEST(FleetWindow, FitsTheScreen)
{
    Folder f;
    Opened o(findRouterLogs({f.dir.path()}));
    const QRect free = o.window.screen()->availableGeometry();
    EXPECT_LE(o.window.frameGeometry().width(), free.width());
    EXPECT_LE(o.window.frameGeometry().height(), free.height());
    EXPECT_TRUE(free.contains(o.window.frameGeometry().topLeft()));
}

TEST(FleetWindow, OneRouterAloneThenSeveral)
{
    Folder f;
    Opened o(findRouterLogs({f.dir.path()}));
    o.window.routersPanel()->choose({1});
    EXPECT_EQ(o.window.shownRouters(), std::vector<int>({1}));
    EXPECT_EQ(o.rows(), referenceMerge(f.lines, {1}));
    EXPECT_EQ(o.window.rows().rowCount(), f.lines[1].size());
    o.window.routersPanel()->choose({0, 2});
    EXPECT_EQ(o.rows(), referenceMerge(f.lines, {0, 2}));
    o.window.routersPanel()->choose({});
    EXPECT_EQ(o.window.shownRouters(), std::vector<int>({0, 1, 2}));
}

TEST(FleetWindow, SearchKindsAndDatesAcrossTheMerge)
{
    Folder f;
    Opened o(findRouterLogs({f.dir.path()}));
    const Rows merged = referenceMerge(f.lines, {0, 1, 2});
    std::vector<qint64> matchRows;
    for (std::size_t row = 0; row < merged.size(); ++row)
        if (f.lines[std::size_t(merged[row].first)][merged[row].second].contains("PPPoE"))
            matchRows.push_back(qint64(row));
    ASSERT_GT(matchRows.size(), 3u);
    o.window.view()->setCurrentRow(0);
    o.search(QStringLiteral("PPPoE"));
    EXPECT_EQ(o.window.matchLineCount(), qint64(matchRows.size()));
    EXPECT_EQ(o.window.view()->currentRow(), matchRows[0]);
    // F3 steps through the matches of every router in the merged order, and around.
    for (std::size_t i = 1; i <= matchRows.size(); ++i) {
        QTest::keyClick(&o.window, Qt::Key_F3);
        ASSERT_EQ(o.window.view()->currentRow(), matchRows[i % matchRows.size()]) << i;
    }
    QTest::keyClick(&o.window, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(o.window.view()->currentRow(), matchRows.back());
    o.window.findChild<QCheckBox*>("matchingOnly")->setChecked(true);
    EXPECT_EQ(o.window.rows().rowCount(), qint64(matchRows.size()));
    o.window.findChild<QCheckBox*>("matchingOnly")->setChecked(false);

    // The kind filter acts on every router at once.
    const LineIndex& first = o.window.fleet().session(0).index();
    const QByteArray key = first.kinds().key(first.kind(1));
    KindsPanel* kinds = o.window.kindsPanel();
    quint16 fleetId = 0;
    for (int i = 0; i < kinds->topLevelItemCount(); ++i)
        if (kinds->topLevelItem(i)->data(0, Qt::UserRole).toByteArray() == key)
            fleetId = quint16(kinds->topLevelItem(i)->data(0, Qt::UserRole + 2).toInt());
    kinds->setShown(fleetId, false);
    qint64 keep = 0;
    for (const auto& log : f.lines)
        for (const QByteArray& l : log)
            keep += LineKind::kindKeyOf(l) != key;
    EXPECT_EQ(o.window.rows().rowCount(), keep);
    kinds->setShown(fleetId, true);

    // Go to a date: the earliest line at or after it, whichever router has it.
    const quint32 t = LineKind::stampTime(f.lines[2][200]) + 1;
    std::pair<int, qint64> want{-1, -1};
    quint32 best = 0;
    for (const auto& [router, line] : merged) {
        const quint32 lt = LineKind::stampTime(f.lines[std::size_t(router)][line]);
        if (lt >= t && (want.first < 0 || lt < best)) {
            want = {router, line};
            best = lt;
        }
    }
    o.window.goToTime(t);
    EXPECT_EQ(o.current(), want);
    EXPECT_TRUE(o.searchStatus().startsWith(QLatin1String(Names[want.first])))
        << o.searchStatus().toStdString();
    o.window.goToTime(LineKind::stampTime("2040/01/01 00:00:00"));
    EXPECT_EQ(o.searchStatus(), QStringLiteral("No line at or after that time"));
}

TEST(FleetWindow, ThePanelOrdersByTroubleMarksStaleLogsAndFollowsTheRunFiles)
{
    Folder f;
    const QDateTime now = QDateTime::currentDateTime().addDays(1);
    setGrown(f.logPath(0), now.addSecs(-600));      // akita: fine
    setGrown(f.logPath(1), now.addSecs(-60));       // beppu: its last run failed
    setGrown(f.logPath(2), now.addSecs(-3 * 3600)); // chiba: no run, stale after 2 h
    Opened o(findRouterLogs({f.dir.path()}));
    o.window.setClock([now] { return now; });
    const RoutersPanel* panel = o.window.routersPanel();
    EXPECT_EQ(panelColumn(panel, RoutersPanel::NameColumn),
              QStringList({"beppu", "chiba", "akita"}));
    const QTreeWidgetItem* beppu = panel->topLevelItem(1);
    EXPECT_TRUE(beppu->text(RoutersPanel::RunColumn).contains("パスワードが違います"));
    EXPECT_EQ(beppu->foreground(RoutersPanel::NameColumn).color(), QColor(190, 0, 30));
    QStringList stale = panelColumn(panel, RoutersPanel::StaleColumn);
    EXPECT_TRUE(stale[0].isEmpty());
    EXPECT_FALSE(stale[1].isEmpty());
    EXPECT_TRUE(stale[2].isEmpty());
    EXPECT_EQ(panelColumn(panel, RoutersPanel::DayColumn)[2], "0"); // the log's dates are old
    // A threshold of the user's: five minutes makes akita stale too.
    o.window.staleChoice()->setValue(5);
    stale = panelColumn(panel, RoutersPanel::StaleColumn);
    EXPECT_FALSE(stale[2].isEmpty());
    EXPECT_EQ(panelColumn(panel, RoutersPanel::NameColumn)[0], "beppu");
    o.window.staleChoice()->setValue(0);

    // A run replaces akita's outcome with a failure, beppu's with a success: the watch on the
    // folders brings the panel up to date by itself.
    replaceFile(f.runPath(0), runFile("failed", "telnetが応答しません"));
    replaceFile(f.runPath(1), runFile("ok", "ログ書き出し終了"));
    const QStringList want = {"akita", "chiba", "beppu"};
    EXPECT_TRUE(runEventsUntil([&] { return panelColumn(panel, RoutersPanel::NameColumn) == want; },
                               10000));
    o.window.fleet().checkRuns();
    EXPECT_EQ(panelColumn(panel, RoutersPanel::NameColumn), want);
    EXPECT_TRUE(
        panel->topLevelItem(1)->text(RoutersPanel::RunColumn).contains("telnetが応答しません"));
    EXPECT_EQ(panel->topLevelItem(1)->foreground(RoutersPanel::RunColumn).color(),
              QColor(190, 0, 30));
    // The chosen routers stay chosen through the update.
    o.window.routersPanel()->choose({2});
    replaceFile(f.runPath(2), runFile("ok", "ログ書き出し終了"));
    o.window.fleet().checkRuns();
    EXPECT_EQ(o.window.shownRouters(), std::vector<int>({2}));
}

TEST(FleetWindow, FollowsEachLogAndHoldsWhileTheyAreReplacedDuringSearches)
{
    Folder f;
    Opened o(findRouterLogs({f.dir.path()}));
    const char* const queries[] = {"PPPoE", "LAN", "Connect", "login"};
    for (int round = 0; round < 12; ++round) {
        o.window.searchBar()->textField()->setText(QString::fromLatin1(queries[round % 4]));
        emit o.window.searchBar()->queryChanged();
        runEventsFor(round % 4);
        const int r = round % 3;
        if (round % 2 == 0)
            replaceFile(f.logPath(r), joined(f.lines[std::size_t(r)] +
                                             continueLogLines(f.lines[std::size_t(r)], 20 + round,
                                                              quint32(round))));
        else
            replaceFile(f.logPath(r), joined(f.lines[std::size_t(r)].mid(round * 10, 100)));
        o.window.fleet().session(r).checkFile();
        if (round % 3 == 1)
            o.window.routersPanel()->choose({r});
        if (round % 3 == 2)
            o.window.routersPanel()->choose({});
        o.window.view()->setTopRow((round * 7919) % 800);
        runEventsFor(round % 5);
    }
    // In the end: every file as it stands, and a right count over all of them.
    for (int r = 0; r < 3; ++r) {
        f.lines[std::size_t(r)] += continueLogLines(f.lines[std::size_t(r)], 30, quint32(90 + r));
        replaceFile(f.logPath(r), joined(f.lines[std::size_t(r)]));
        o.window.fleet().session(r).checkFile();
    }
    ASSERT_TRUE(runEventsUntil([&] { return o.whole(); }, 20000));
    o.window.routersPanel()->choose({});
    o.window.refreshNow();
    EXPECT_EQ(o.rows(), referenceMerge(f.lines, {0, 1, 2}));
    o.search(QStringLiteral("PPPoE"));
    qint64 want = 0;
    for (const auto& log : f.lines)
        for (const QByteArray& l : log)
            want += l.contains("PPPoE");
    EXPECT_EQ(o.window.matchLineCount(), want);
}
