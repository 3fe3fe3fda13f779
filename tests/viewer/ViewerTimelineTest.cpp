// The timeline as drawn (at several widths, its axis and labels), its markers for wrong dates, a
// dragged span, the kinds' colours and names, and the dates Ctrl+G takes.
#include "DemoLog.h"

#include "viewer/GoToTime.h"
#include "viewer/KindColours.h"
#include "viewer/KindsPanel.h"
#include "viewer/LineKind.h"
#include "viewer/LogView.h"
#include "viewer/TimelineWidget.h"
#include "viewer/ViewerWindow.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <set>

namespace {

struct Opened {
    explicit Opened(const QString& path) : window(path)
    {
        window.session().setPollInterval(0);
        QSignalSpy ready(&window.session(), &LogSession::indexReady);
        window.resize(1240, 720);
        window.show();
        EXPECT_TRUE(runEventsUntil([&] { return ready.count() > 0; }, 20000));
        QTest::qWait(100); // the timeline's build for its width after the first layout
    }
    const LineIndex& index() { return window.session().index(); }
    qint64 currentLine() const { return window.rows().lineOf(window.view()->currentRow()); }
    ViewerWindow window;
};

// The demo's log with a few lines of a router whose clock reset to 2000/01/01 after line 1200.
QString demoWithWrongDates(QTemporaryDir& dir)
{
    const QString path = dir.filePath("Kelmora.txt");
    writeDemoLogWithWrongDates(path);
    return path;
}

// The most lines in one column counted again from the index, line by line.
quint32 tallestByHand(const LineIndex& index, const Timeline& t)
{
    std::vector<quint32> n(std::size_t(t.bins), 0);
    index.forEachLine(0, index.lineCount(), [&](qint64, quint16, quint32 time) {
        if (time >= t.start && time < t.end() && t.binOf(time) >= 0)
            ++n[std::size_t(t.binOf(time))];
    });
    return n.empty() ? 0 : *std::max_element(n.begin(), n.end());
}

TEST(ViewerTimeline, TheAxisHoldsStillAndTheLabelsFitAtEveryWidth)
{
    QTemporaryDir dir;
    Opened o(demoWithWrongDates(dir));
    const LineIndex& index = o.index();
    const std::vector<bool> shown(std::size_t(index.kinds().size()), true);
    TimelineWidget w;
    if (qEnvironmentVariable("QT_SCALE_FACTOR") == QLatin1String("2")) {
        EXPECT_EQ(w.devicePixelRatio(), 2.0); // the run at scale 2 is at scale 2
    }
    std::map<int, quint32> tallest;
    for (int width : {300, 800, 1149, 1151, 2400}) {
        SCOPED_TRACE(width);
        w.resize(width, 130);
        w.setTimeline(buildTimeline(index, shown, w.request()), KindColours(index.kinds()));
        w.setTimeline(buildTimeline(index, shown, w.request()), KindColours(index.kinds()));
        const QPixmap drawn = w.grab();
        ASSERT_EQ(drawn.isNull(), false);
        const Timeline& t = w.timeline();
        EXPECT_LE(t.bins + t.leftEdge + t.rightEdge, w.request().columns);
        EXPECT_EQ(t.before.lines, 3);
        EXPECT_EQ(t.tallest, tallestByHand(index, t));
        EXPECT_EQ(w.axisMaximum(), QStringLiteral("%L1").arg(t.tallest));
        tallest[width] = t.tallest;
        const std::vector<TimelineWidget::AxisLabel> labels = w.axisLabels();
        EXPECT_GE(labels.size(), 3u);
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const QRect& r = labels[i].rect;
            EXPECT_GE(r.left(), 0) << labels[i].text.toStdString();
            EXPECT_LT(r.right(), width) << labels[i].text.toStdString();
            EXPECT_EQ(r.width(), w.fontMetrics().horizontalAdvance(labels[i].text));
            for (std::size_t j = 0; j < i; ++j)
                EXPECT_FALSE(r.adjusted(-2, 0, 2, 0).intersects(labels[j].rect))
                    << labels[i].text.toStdString() << " over " << labels[j].text.toStdString();
        }
    }
    // Two columns' worth of time in one showed as a spike twice as high: 1149 and 1151 columns
    // now give almost the same columns.
    EXPECT_NEAR(double(tallest[1149]), double(tallest[1151]), 0.1 * tallest[1151]);
}

TEST(ViewerTimeline, WrongDatesAreMarkedAndReachable)
{
    QTemporaryDir dir;
    Opened o(demoWithWrongDates(dir));
    TimelineWidget* t = o.window.timeline();
    ASSERT_EQ(t->timeline().before.lines, 3);
    EXPECT_EQ(t->timeline().before.firstLine, 1200);
    EXPECT_EQ(t->timeline().after.lines, 0);
    EXPECT_GT(t->timeline().start, LineKind::stampTime("2020/01/01 00:00:00"));
    EXPECT_GT(t->timeline().leftEdge, 0);
    EXPECT_EQ(t->timeline().rightEdge, 0);

    QSignalSpy clicked(t, &TimelineWidget::lineClicked);
    QTest::mouseClick(t, Qt::LeftButton, {}, QPoint(t->plotArea().left() + 3, t->height() / 2));
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked[0][0].toLongLong(), 1200);
    EXPECT_EQ(o.currentLine(), 1200);

    o.window.goToLine(0);
    o.window.goToTime(parseGoToTime(QStringLiteral("2000/01/01")));
    EXPECT_EQ(o.currentLine(), 1200);
}

TEST(ViewerTimeline, ADragShowsThatSpanAloneUntilEscape)
{
    QTemporaryDir dir;
    Opened o(demoWithWrongDates(dir));
    TimelineWidget* t = o.window.timeline();
    const qint64 all = o.window.rows().rowCount();
    const int left = t->barsArea().left();
    const int y = t->height() / 2;
    QSignalSpy chosen(t, &TimelineWidget::spanChosen);
    QTest::mousePress(t, Qt::LeftButton, {}, QPoint(left + 100, y));
    QTest::mouseMove(t, QPoint(left + 200, y));
    QTest::mouseRelease(t, Qt::LeftButton, {}, QPoint(left + 300, y));
    ASSERT_EQ(chosen.count(), 1);
    const TimeSpan span = t->chosenSpan();
    EXPECT_EQ(span.from, chosen[0][0].toUInt());
    EXPECT_LT(span.from, span.to);
    const qint64 some = o.window.rows().rowCount();
    EXPECT_GT(some, 0);
    EXPECT_LT(some, all / 2);
    for (qint64 row = 0; row < some; ++row)
        ASSERT_TRUE(span.contains(o.index().time(o.window.rows().lineOf(row)))) << row;
    // The timeline shows the span alone, without markers.
    EXPECT_TRUE(t->timeline().chosen);
    EXPECT_EQ(t->timeline().start, span.from);
    EXPECT_EQ(t->timeline().leftEdge, 0);
    EXPECT_TRUE(t->findChild<QWidget*>("timelineWholeSpan")->isVisible());

    QTest::keyClick(t, Qt::Key_Escape);
    EXPECT_TRUE(t->chosenSpan().isEmpty());
    EXPECT_EQ(o.window.rows().rowCount(), all);
    EXPECT_FALSE(t->timeline().chosen);
    EXPECT_FALSE(t->findChild<QWidget*>("timelineWholeSpan")->isVisible());

    t->chooseSpan(span);
    EXPECT_EQ(o.window.rows().rowCount(), some);
    QTest::mouseDClick(t, Qt::LeftButton, {}, QPoint(left + 50, y));
    EXPECT_EQ(o.window.rows().rowCount(), all);
}

TEST(ViewerKindColours, DistinctForTheTwentyBiggestKindsInOrderOfCount)
{
    KindTable kinds;
    std::vector<quint16> ids;
    for (int k = 0; k < 25; ++k) {
        ids.push_back(kinds.idOf("kind " + QByteArray::number(k)));
        kinds.addCount(ids.back(), 100 - (k * 7) % 25); // counts in a shuffled order
    }
    const KindColours colours(kinds);
    const std::vector<quint16> order = kindsByCount(kinds);
    std::set<QRgb> seen;
    for (int rank = 0; rank < 25; ++rank) {
        const QColor c = colours.colour(order[std::size_t(rank)]);
        if (rank < KindColours::Distinct) {
            EXPECT_EQ(c, KindColours::distinct(rank)) << rank;
            EXPECT_TRUE(seen.insert(c.rgb()).second) << rank;
        } else {
            EXPECT_EQ(c, KindColours::shared()) << rank;
        }
    }
    EXPECT_FALSE(seen.count(KindColours::shared().rgb()));
}

TEST(ViewerKindColours, ThePanelAndTheTimelineShowTheSameColours)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Kelmora.txt");
    writeDemoLog(path);
    Opened o(path);
    const Timeline& t = o.window.timeline()->timeline();
    const KindColours& colours = o.window.kindsPanel()->colours();
    ASSERT_GE(t.stacked.size(), 8u);
    std::set<QRgb> seen;
    for (quint16 id : t.stacked)
        EXPECT_TRUE(seen.insert(colours.colour(id).rgb()).second) << id;
    // The panel's swatch of the biggest kind has the first colour.
    const quint16 biggest = kindsByCount(o.index().kinds()).front();
    EXPECT_EQ(t.stacked.front(), biggest);
    QTreeWidgetItem* top = o.window.kindsPanel()->topLevelItem(0);
    EXPECT_EQ(top->data(0, Qt::UserRole).toByteArray(), o.index().kinds().key(biggest));
    const QImage swatch = top->icon(0).pixmap(12, 12).toImage();
    EXPECT_EQ(QColor(swatch.pixel(6, 6)), KindColours::distinct(0));
}

TEST(ViewerKindsPanel, AnUpdateTouchesOnlyTheRowsThatChanged)
{
    KindTable kinds;
    const quint16 a = kinds.idOf("A"), b = kinds.idOf("B"), c = kinds.idOf("C");
    kinds.addCount(a, 5);
    kinds.addCount(b, 3);
    KindsPanel panel;
    panel.update(kinds);
    ASSERT_EQ(panel.topLevelItem(0)->text(0), QStringLiteral("A"));
    QSignalSpy layout(panel.model(), &QAbstractItemModel::layoutChanged);
    QSignalSpy data(panel.model(), &QAbstractItemModel::dataChanged);
    panel.update(kinds); // nothing new
    EXPECT_EQ(layout.count() + data.count(), 0);
    kinds.addCount(b, 1); // a count, the order unchanged
    panel.update(kinds);
    EXPECT_EQ(layout.count(), 0);
    EXPECT_GE(data.count(), 1);
    kinds.addCount(c, 9); // a new kind at the top: sorted once
    panel.update(kinds);
    EXPECT_EQ(layout.count(), 1);
    EXPECT_EQ(panel.topLevelItem(0)->text(0), QStringLiteral("C"));
    EXPECT_EQ(panel.topLevelItem(0)->text(1), QStringLiteral("9"));
    EXPECT_EQ(panel.colours().colour(c), KindColours::distinct(0));
    EXPECT_EQ(panel.colours().colour(a), KindColours::distinct(1));
}

TEST(ViewerKindsPanel, InvalidBytesInANameShowAsHex)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("log"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("2026/12/01 10:00:00: PP[01] PPPoE Connect\r\n"
            "2026/12/01 11:00:00: PP[01] \x83\x8D\x83\x4F\xFF\x81 down\r\n");
    f.close();
    Opened o(dir.filePath("log"));
    const quint16 odd = o.index().kind(1);
    QTreeWidgetItem* item = nullptr;
    for (int i = 0; i < o.window.kindsPanel()->topLevelItemCount(); ++i) {
        QTreeWidgetItem* it = o.window.kindsPanel()->topLevelItem(i);
        if (it->data(0, Qt::UserRole).toByteArray() == o.index().kinds().key(odd))
            item = it;
    }
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->text(0).contains(QChar(0xFFFD)));
    EXPECT_EQ(item->text(0), QStringLiteral("PP[01] ログ\\xFF\\x81 down"));
    EXPECT_EQ(item->data(0, KindsPanel::NamePartsRole).toStringList(),
              (QStringList{QStringLiteral("PP[01] ログ"), QStringLiteral("FF 81"),
                           QStringLiteral(" down")}));
    (void)o.window.kindsPanel()->grab(); // the delegate draws the boxes
}

TEST(ViewerGoToTime, OnlyDatesTheCalendarHas)
{
    struct Row {
        const char* text;
        const char* stamp; // nullptr: refused
    };
    const Row rows[] = {
        {"2026/12/01 10:45:00", "2026/12/01 10:45:00"},
        {"2026/12/01", "2026/12/01 00:00:00"},
        {"2026-12-01 10:45", "2026/12/01 10:45:00"},
        {" 2026/1/2 3 ", "2026/01/02 03:00:00"},
        {"2024/02/29", "2024/02/29 00:00:00"},
        {"2000/02/29 23:59:59", "2000/02/29 23:59:59"},
        {"2025/02/29", nullptr},
        {"2025/02/30", nullptr},
        {"1900/02/29", nullptr},
        {"2026/04/31", nullptr},
        {"2026/13/45", nullptr},
        {"2026/00/10", nullptr},
        {"2026/12/00", nullptr},
        {"2026/12/01 24:00", nullptr},
        {"2026/12/01 10:60", nullptr},
        {"2026/12/01 10:00:61", nullptr},
        {"1969/12/31", nullptr},
        {"tomorrow", nullptr},
        {"", nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(parseGoToTime(QString::fromUtf8(r.text)),
                  r.stamp ? LineKind::stampTime(QByteArray(r.stamp)) : 0u);
    }
}

} // namespace
