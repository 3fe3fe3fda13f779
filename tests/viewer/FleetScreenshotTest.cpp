// The window over five branch offices' routers on a real X server, one of them failing since
// its last run and one whose log stopped growing, all merged and searched for "PPPoE"; saved as
// build/screenshots/viewer-fleet.png (and -ja in Japanese) for a person to look at and the README.
#include "DemoLog.h"

#include "translations/Language.h"
#include "viewer/FleetWindow.h"
#include "viewer/LogView.h"
#include "viewer/RoutersPanel.h"
#include "viewer/SearchBar.h"
#include "viewer/TimelineWidget.h"

#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

void writeAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray runFile(const QDateTime& ended, const char* result, const char* status, int added)
{
    const QByteArray at = ended.toString(Qt::ISODate).toUtf8();
    return "[LastRun]\r\nStarted=" + at + "\r\nEnded=" + at +
           "\r\nAddress=192.0.2.1\r\nStatus=" + status + "\r\nResult=" + result +
           "\r\nMerged=" + (added ? "yes" : "no") + "\r\nLinesAdded=" + QByteArray::number(added) +
           "\r\n";
}

// Each office's log from the demo's generator, a few minutes apart; the run files and the
// logs' times as they would be an hour after the last fetch.
void writeFleet(const QDir& d, const QDateTime& now)
{
    const struct {
        const char* name;
        const char* result;
        const char* status;
        qint64 grownAgo;
    } offices[] = {
        {"fukuoka", "ok", "ログ書き出し終了", 1200},
        {"nagoya", "failed", "telnetが応答しません", 26 * 3600},
        {"osaka", "ok", "ログ書き出し終了", 600},
        {"sapporo", "ok", "ログ書き出し終了", 3 * 3600},
        {"sendai", "ok", "ログ書き出し終了", 900},
    };
    int i = 0;
    for (const auto& o : offices) {
        const QString log = d.filePath(QString::fromLatin1(o.name) + "/Kelmora.txt");
        QList<QByteArray> lines =
            generateLogLines(900, now.addSecs(-86400 * 2 + i * 311), quint32(40 + i));
        QByteArray text;
        for (const QByteArray& l : lines)
            text += l + "\r\n";
        writeAll(log, text);
        writeAll(d.filePath(QString::fromLatin1(o.name) + "/varnok-run.txt"),
                 runFile(now.addSecs(-o.grownAgo), o.result, o.status, 12 + i));
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(now.addSecs(-o.grownAgo), QFileDevice::FileModificationTime));
        ++i;
    }
}

void shoot(const QString& file)
{
    QTemporaryDir dir;
    const QDateTime now = defaultLogStart().addDays(2);
    writeFleet(QDir(dir.path()), now);
    FleetWindow window(findRouterLogs({dir.path()}), QStringLiteral("routers"));
    window.setClock([now] { return now; });
    window.resize(1240, 760);
    window.show();
    ASSERT_TRUE(runEventsUntil(
        [&] {
            for (int r = 0; r < window.fleet().size(); ++r)
                if (window.fleet().indexing(r))
                    return false;
            return true;
        },
        20000));
    window.refreshNow();
    ASSERT_EQ(window.routersPanel()->topLevelItem(1)->text(RoutersPanel::NameColumn), "nagoya");
    QSignalSpy searched(&window, &FleetWindow::searchFinished);
    window.searchBar()->textField()->setText(QStringLiteral("PPPoE"));
    emit window.searchBar()->queryChanged();
    ASSERT_TRUE(runEventsUntil([&] { return searched.count() > 0; }, 20000));
    window.goToRow(window.rows().rowCount() / 2);
    window.findNext();
    window.view()->setTopRow(window.view()->currentRow() - 6);
    QTest::qWait(300);

    const QString out = qEnvironmentVariable("VARNOK_BUILD_DIR", ".") + "/screenshots";
    QDir().mkpath(out);
    EXPECT_TRUE(window.grab().save(out + u'/' + file));
}

TEST(FleetScreenshot, FiveRoutersOneFailingInEachLanguage)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const struct {
        const char* locale;
        const char* file;
    } languages[] = {{"en_US", "viewer-fleet.png"}, {"ja_JP", "viewer-fleet-ja.png"}};
    for (const auto& language : languages) {
        installTranslations(*qApp, QLocale(QString::fromLatin1(language.locale)));
        shoot(QString::fromLatin1(language.file));
        removeTranslations(*qApp);
    }
}

} // namespace
