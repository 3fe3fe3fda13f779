// The window off screen: search and its keys, filters, go to a time, copy, follow while a real
// merge replaces the file, and the messages for files it cannot show.
#include "DemoLog.h"

#include "viewer/KindsPanel.h"
#include "viewer/LineKind.h"
#include "viewer/LogView.h"
#include "viewer/SearchBar.h"
#include "viewer/TimelineWidget.h"
#include "viewer/ViewerWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>

#include "TestSupport.h"

namespace {

bool waitFor(QSignalSpy& spy)
{
    return runEventsUntil([&] { return spy.count() > 0; }, 20000);
}

struct Opened {
    explicit Opened(const QString& path) : window(path)
    {
        window.session().setPollInterval(0);
        QSignalSpy ready(&window.session(), &LogSession::indexReady);
        window.show();
        EXPECT_TRUE(waitFor(ready));
    }
    void search(const QString& text, bool regex = false)
    {
        QSignalSpy done(&window, &ViewerWindow::searchFinished);
        window.searchBar()->textField()->setText(text);
        window.findChild<QCheckBox*>("searchRegex")->setChecked(regex);
        emit window.searchBar()->queryChanged();
        EXPECT_TRUE(waitFor(done));
    }
    qint64 currentLine() const { return window.rows().lineOf(window.view()->currentRow()); }
    QString status() const { return window.findChild<QLabel*>("searchStatus")->text(); }
    ViewerWindow window;
};

QByteArray twoKinds()
{
    return "> \r\n"
           "2026/12/01 10:00:00: PP[01] PPPoE Connect\r\n"
           "2026/12/01 10:30:00: LAN2 Rejected at IN(1011) filter TCP 203.0.113.7:1 > "
           "198.51.100.2:445\r\n"
           "2026/12/01 11:00:00: PP[01] PPPoE Connect \x83\x8D\x83\x4F\xFF\r\n"
           "2026/12/01 12:00:00: LAN2 Rejected at IN(1011) filter TCP 203.0.113.8:2 > "
           "198.51.100.2:445\r\n"
           "> ";
}

TEST(ViewerWindow, SearchCountsNextPreviousAndMatchingLinesOnly)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("log"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(twoKinds());
    f.close();
    Opened o(dir.filePath("log"));
    o.search(QStringLiteral("pppoe"));
    EXPECT_EQ(o.status(), QStringLiteral("2 matches in 2 lines"));
    EXPECT_EQ(o.currentLine(), 1); // the first match shows as soon as it is found
    QTest::keyClick(&o.window, Qt::Key_F3);
    EXPECT_EQ(o.currentLine(), 3);
    QTest::keyClick(&o.window, Qt::Key_F3); // around to the first again
    EXPECT_EQ(o.currentLine(), 1);
    QTest::keyClick(&o.window, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(o.currentLine(), 3);
    o.window.findChild<QCheckBox*>("matchingOnly")->setChecked(true);
    EXPECT_EQ(o.window.rows().rowCount(), 2);
    o.search(QStringLiteral("Rejected.*445$"), true);
    EXPECT_EQ(o.window.rows().rowCount(), 2);
    EXPECT_EQ(o.window.rows().lineOf(0), 2);
    o.search(QStringLiteral("("), true);
    EXPECT_TRUE(o.status().startsWith(QLatin1String("Not a regular expression")));
}

TEST(ViewerWindow, KindsHideLinesAndCopyGivesUtf8WithTheBadBytes)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("log"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(twoKinds());
    f.close();
    Opened o(dir.filePath("log"));
    const quint16 rejected = o.window.session().index().kind(2);
    o.window.kindsPanel()->setShown(rejected, false);
    EXPECT_EQ(o.window.rows().rowCount(), 4);
    EXPECT_EQ(o.window.timeline()->timeline().tallest, 1u);
    o.window.view()->selectRows(1, 2);
    QTest::keyClick(o.window.view(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("2026/12/01 10:00:00: PP[01] PPPoE Connect\n"
                             "2026/12/01 11:00:00: PP[01] PPPoE Connect ログ\\xFF\n"));
    o.window.kindsPanel()->setShown(rejected, true);
    EXPECT_EQ(o.window.rows().rowCount(), 6);
    o.window.goToTime(LineKind::stampTime("2026/12/01 10:45:00"));
    EXPECT_EQ(o.currentLine(), 3);
}

TEST(ViewerWindow, FollowKeepsThePlaceAndMarksTheNewLines)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Kelmora.txt");
    Trace trace;
    QList<QByteArray> log = generateLogLines(500, defaultLogStart(), 3);
    MergeLog(fetchText(log), trace, path);
    Opened o(path);
    o.window.view()->setTopRow(200);
    o.window.view()->selectRows(210, 212);
    const qint64 before = o.window.session().index().lineCount();

    QSignalSpy ready(&o.window.session(), &LogSession::indexReady);
    log += continueLogLines(log, 25, 4);
    MergeLog(fetchText(log), trace, path); // renamed over the file the window shows
    o.window.session().checkFile();
    ASSERT_TRUE(waitFor(ready));
    EXPECT_EQ(o.window.session().index().lineCount(), before + 25);
    EXPECT_EQ(o.window.view()->topRow(), 200);
    EXPECT_EQ(o.window.view()->selection(), (std::pair<qint64, qint64>{210, 212}));
    EXPECT_EQ(o.window.session().newLinesFrom(), before - 1);
    // The count the fetch gives: the old file's last line, the prompt, is one of the new ones.
    EXPECT_TRUE(
        o.window.findChild<QLabel*>("statusText")->text().contains("25 added by the last fetch"));

    // At the end of the list, the list stays at the end as the next fetch adds lines.
    o.window.view()->setCurrentRow(o.window.rows().rowCount() - 1);
    ready.clear();
    log += continueLogLines(log, 40, 5);
    MergeLog(fetchText(log), trace, path);
    o.window.session().checkFile();
    ASSERT_TRUE(waitFor(ready));
    EXPECT_EQ(o.window.view()->currentRow(), o.window.rows().rowCount() - 1);
    EXPECT_TRUE(o.window.view()->atEnd());
    EXPECT_GT(o.window.view()->topRow(), 500);
}

QByteArray joined(const QList<QByteArray>& lines)
{
    QByteArray out;
    for (const QByteArray& l : lines)
        out += l + "\r\n";
    return out;
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The way a merge replaces the file: a new file renamed over it.
void replaceFile(const QString& path, const QByteArray& bytes)
{
    writeAll(path + ".new", bytes);
    ASSERT_TRUE(std::rename(qPrintable(path + ".new"), qPrintable(path)) == 0);
}

// What broke once: a fetch replacing or cutting the file while a search ran and the list scrolled.
// Under AddressSanitizer any index freed while in use is a failure of its own.
TEST(ViewerWindow, HoldsWhileTheFileIsReplacedAndCutDuringSearchesAndScrolls)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Kelmora.txt");
    const QList<QByteArray> lines = generateLogLines(150000, defaultLogStart(), 5);
    const QByteArray whole = joined(lines);
    writeAll(path, whole);
    Opened o(path);
    o.window.setBackgroundTimelineLines(1); // the timeline built on a thread, as for a big log
    const char* const queries[] = {"PP\\[\\d+\\].*Connect", "PPPoE", "(?i)rejected.*\\d$", "LAN"};
    for (int round = 0; round < 30; ++round) {
        o.window.findChild<QCheckBox*>("searchRegex")->setChecked(round % 2 == 0);
        o.window.searchBar()->textField()->setText(QString::fromLatin1(queries[round % 4]));
        emit o.window.searchBar()->queryChanged();
        runEventsFor(round % 5);
        switch (round % 3) {
        case 0: // a merge that adds lines
            replaceFile(path, whole + joined(continueLogLines(lines, 50 + round, quint32(round))));
            break;
        case 1: { // cut short in place, under the open file
            QFile f(path);
            ASSERT_TRUE(f.resize(whole.size() / (2 + round % 4)));
            break;
        }
        default: // another, smaller file
            replaceFile(path, joined(lines.mid(round * 100, 3000)));
        }
        o.window.session().checkFile();
        // The new index comes in while the search of the old one still runs.
        runEventsUntil([&] { return !o.window.session().building(); }, 20000);
        o.window.view()->setTopRow((round * 7919) % 30000);
        o.window.view()->setCurrentRow((round * 104729) % 30000);
        runEventsFor(round % 7);
    }
    // Whatever happened on the way, the end is the file as it stands and a right count.
    QSignalSpy ready(&o.window.session(), &LogSession::indexReady);
    replaceFile(path, whole);
    o.window.session().checkFile();
    ASSERT_TRUE(
        runEventsUntil([&] { return ready.count() > 0 && !o.window.session().building(); }, 20000));
    o.search(QStringLiteral("PPPoE"));
    qint64 want = 0;
    for (const QByteArray& l : lines)
        want += l.contains("PPPoE");
    EXPECT_EQ(qint64(o.window.searchResult().lines.size()), want);
    EXPECT_TRUE(runEventsUntil([&] { return o.window.timeline()->timeline().bins > 0; }, 20000));
}

// The window never waits for a search: one that backtracks for minutes on every line is left
// behind, and the next search runs at once.
TEST(ViewerWindow, ANewSearchNeverWaitsForTheOneBefore)
{
    QTemporaryDir dir;
    QByteArray text;
    for (int i = 0; i < 3000; ++i)
        text += "2026/12/01 10:00:00: " + QByteArray(30, 'a') + "!\r\n";
    text += "2026/12/01 10:00:01: needle\r\n";
    writeAll(dir.filePath("log"), text);
    Opened o(dir.filePath("log"));
    o.window.findChild<QCheckBox*>("searchRegex")->setChecked(true);
    o.window.searchBar()->textField()->setText(QStringLiteral("(a+)+$"));
    emit o.window.searchBar()->queryChanged();
    EXPECT_TRUE(o.window.searching());
    o.search(QStringLiteral("needle"));
    EXPECT_EQ(o.status(), QStringLiteral("1 match in 1 line"));
    EXPECT_EQ(o.currentLine(), 3000);
}

// A router whose clock went back to 2000 left two lines at the end: going to that date finds
// them, and a later success replaces the error of an earlier try.
TEST(ViewerWindow, GoesToADateAlsoWhenTheLinesAreOutOfOrder)
{
    QTemporaryDir dir;
    writeAll(dir.filePath("log"), twoKinds() + "\r\n2000/01/01 00:00:05: PP[01] PPPoE Connect\r\n"
                                               "2000/01/01 00:00:09: LAN2 link up\r\n");
    Opened o(dir.filePath("log"));
    o.window.goToTime(LineKind::stampTime("2030/01/01 00:00:00"));
    EXPECT_EQ(o.status(), QStringLiteral("No line at or after that time"));
    o.window.goToTime(LineKind::stampTime("2000/01/01 00:00:00"));
    EXPECT_EQ(o.currentLine(), 6);
    EXPECT_TRUE(o.status().startsWith(QLatin1String("Line 7:"))) << o.status().toStdString();
    o.window.goToTime(LineKind::stampTime("2026/12/01 10:45:00"));
    EXPECT_EQ(o.currentLine(), 3);
}

// The window fits a small screen and a high scale: it can be made narrow, and the search row
// keeps every control usable there.
TEST(ViewerWindow, FitsASmallScreen)
{
    QTemporaryDir dir;
    writeAll(dir.filePath("log"), twoKinds());
    Opened o(dir.filePath("log"));
    // As opened: within the screen's free area (offscreen: 800 x 600, 400 x 300 at scale 2).
    const QRect free = o.window.screen()->availableGeometry();
    EXPECT_LE(o.window.frameGeometry().width(), free.width());
    EXPECT_LE(o.window.frameGeometry().height(), free.height());
    EXPECT_LE(o.window.minimumSizeHint().width(), qMin(640, free.width()));
    o.window.resize(qMin(640, free.width()), 300);
    QCoreApplication::processEvents();
    for (const char* name : {"searchText", "searchRegex", "searchCase", "matchingOnly"}) {
        auto* w = o.window.findChild<QWidget*>(name);
        ASSERT_TRUE(w) << name;
        EXPECT_GE(w->width(), w->minimumSizeHint().width()) << name;
        EXPECT_TRUE(w->isVisible()) << name;
    }
}

TEST(ViewerWindow, SaysWhyThereIsNothingToShow)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("logs");
    for (const auto& [name, says] : {std::pair{"missing.txt", "no such file"},
                                     std::pair{"logs", "is a folder, not a log file"}}) {
        ViewerWindow w(dir.filePath(name));
        w.session().setPollInterval(0);
        auto* stack = w.findChild<QStackedWidget*>();
        auto* problem = w.findChild<QLabel*>("problem");
        EXPECT_EQ(stack->currentWidget(), problem);
        EXPECT_TRUE(problem->text().contains(QLatin1String(says))) << problem->text().toStdString();
    }
}

} // namespace
