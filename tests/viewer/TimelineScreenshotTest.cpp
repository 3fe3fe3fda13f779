// The viewer's timeline on a real X server, saved as PNGs under build/screenshots/ for a person to
// look at: the demo's log, the same with a few lines of a clock reset to 2000/01/01 at a narrow
// width, and a dragged span. Run once more at scale 2 (the names then end in "-scale2").
#include "DemoLog.h"

#include "viewer/LogView.h"
#include "viewer/TimelineWidget.h"
#include "viewer/ViewerWindow.h"

#include <QDir>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

QString shotPath(const char* name)
{
    const QString out = qEnvironmentVariable("VARNOK_BUILD_DIR", ".") + "/screenshots";
    QDir().mkpath(out);
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR") == QLatin1String("2")
                              ? QStringLiteral("-scale2")
                              : QString();
    return out + "/" + name + scale + ".png";
}

void show(ViewerWindow& window, int width, int height)
{
    QSignalSpy ready(&window.session(), &LogSession::indexReady);
    window.resize(width, height);
    window.show();
    ASSERT_TRUE(runEventsUntil([&] { return ready.count() > 0; }, 20000));
    QTest::qWait(300); // the timeline built again for its width once the layout settled
}

TEST(TimelineScreenshot, TheDemoLogAndAFewWrongDates)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QTemporaryDir dir;
    const QString path = dir.filePath("Kelmora.txt");
    writeDemoLog(path);
    {
        ViewerWindow window(path);
        show(window, 1240, 720);
        EXPECT_TRUE(window.grab().save(shotPath("timeline-demo")));
    }
    writeDemoLogWithWrongDates(path);
    ViewerWindow window(path);
    show(window, 900, 620);
    ASSERT_EQ(window.timeline()->timeline().before.lines, 3);
    window.goToLine(window.timeline()->timeline().before.firstLine);
    window.view()->setTopRow(window.view()->currentRow() - 3);
    QTest::qWait(100);
    EXPECT_TRUE(window.grab().save(shotPath("timeline-wrong-dates")));

    TimelineWidget* t = window.timeline();
    const QRect bars = t->barsArea();
    const int y = bars.center().y();
    QTest::mousePress(t, Qt::LeftButton, {}, QPoint(bars.left() + bars.width() / 3, y));
    QTest::mouseMove(t, QPoint(bars.left() + bars.width() / 2, y));
    QTest::mouseRelease(t, Qt::LeftButton, {}, QPoint(bars.left() + bars.width() / 2, y));
    QTest::qWait(100);
    EXPECT_FALSE(t->chosenSpan().isEmpty());
    EXPECT_TRUE(window.grab().save(shotPath("timeline-chosen-span")));
}

} // namespace
