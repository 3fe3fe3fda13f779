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
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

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
