// The viewer on a real X server with the demo's log, searched for "PPPoE", in English and in
// Japanese, each saved as a PNG under build/screenshots/ for a person to look at (and for the
// README).
#include "DemoLog.h"

#include "translations/Language.h"
#include "viewer/KindsPanel.h"
#include "viewer/LogView.h"
#include "viewer/SearchBar.h"
#include "viewer/TimelineWidget.h"
#include "viewer/ViewerWindow.h"

#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

// The window in the language installed now, saved as build/screenshots/<file>.
void shoot(const QString& file)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Kelmora.txt");
    writeDemoLog(path);
    const QByteArray before = readFileBytes(path);

    ViewerWindow window(path);
    QSignalSpy ready(&window.session(), &LogSession::indexReady);
    window.resize(1240, 720);
    window.show();
    ASSERT_TRUE(runEventsUntil([&] { return ready.count() > 0; }, 20000));
    ASSERT_GT(window.timeline()->timeline().bins, 24);
    // No window manager runs here: the keys still reach the window without a click.
    EXPECT_TRUE(runEventsUntil(
        [&] { return QGuiApplication::focusWindow() == window.windowHandle(); }, 5000));

    QSignalSpy searched(&window, &ViewerWindow::searchFinished);
    window.searchBar()->textField()->setText(QStringLiteral("PPPoE"));
    emit window.searchBar()->queryChanged();
    ASSERT_TRUE(runEventsUntil([&] { return searched.count() > 0; }, 20000));
    window.findNext();
    window.findNext();
    window.goToLine(2690); // near the separator, with lines of both fetches around it
    window.view()->setTopRow(window.rows().rowAtOrAfter(2680));
    QTest::qWait(200);

    const QString out = qEnvironmentVariable("VARNOK_BUILD_DIR", ".") + "/screenshots";
    QDir().mkpath(out);
    const QPixmap shot = window.grab();
    EXPECT_TRUE(shot.save(out + u'/' + file));
    EXPECT_EQ(readFileBytes(path), before); // looked at, never written
}

TEST(ViewerScreenshot, TheDemoLogWithItsTimelineInEachLanguage)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const struct {
        const char* locale;
        const char* file;
    } languages[] = {{"en_US", "viewer-window.png"}, {"ja_JP", "viewer-window-ja.png"}};
    for (const auto& language : languages) {
        installTranslations(*qApp, QLocale(QString::fromLatin1(language.locale)));
        shoot(QString::fromLatin1(language.file));
        removeTranslations(*qApp);
    }
}

} // namespace
