// The window over five branch offices' routers on a real X server, one of them failing since
// its last run and one whose log stopped growing, all merged and searched for "PPPoE"; saved as
// build/screenshots/viewer-fleet.png (and -ja in Japanese) for a person to look at and the README.
#include "DemoLog.h"

#include "translations/Language.h"
#include "viewer/FleetWindow.h"
#include "viewer/LineKind.h"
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
    RunRecord r;
    r.state = RunRecord::State::Read;
    r.started = ended.addSecs(-4);
    r.ended = ended;
    r.address = QStringLiteral("192.0.2.1");
    r.status = QString::fromUtf8(status);
    r.result = qstrcmp(result, "ok") == 0 ? RunRecord::Result::Ok : RunRecord::Result::Failed;
    r.merged = r.result == RunRecord::Result::Ok;
    r.linesAdded = r.merged ? added : 0;
    r.unattended = true;
    r.exitStatus = 0;
    return formatRunRecord(r);
}

// Each office's log from the demo's generator, lines a few minutes apart from each other's, up to
// when it last grew; the time now is an hour after the newest line of all.
QDateTime writeFleet(const QDir& d)
{
    const struct {
        const char* name;
        const char* result;
        const char* status;
        qint64 grownAgo;
    } offices[] = {
        {"fukuoka", "ok", "ログ書き出し終了", 1200},
        {"hiroshima", "ok", "ログ書き出し終了", 2400},
        {"kobe", "ok", "ログ書き出し終了", 1500},
        {"nagoya", "failed", "telnetが応答しません", 6 * 3600},
        {"osaka", "ok", "ログ書き出し終了", 600},
        {"sapporo", "ok", "ログ書き出し終了", 3 * 3600},
        {"sendai", "ok", "ログ書き出し終了", 900},
    };
    const QDateTime start = defaultLogStart();
    const QDateTime now = start.addSecs(11 * 3600);
    int i = 0;
    for (const auto& o : offices) {
        const QString folder = d.filePath(QString::fromLatin1(o.name));
        const quint32 until = LineKind::stampTime(
            now.addSecs(-o.grownAgo).toString("yyyy/MM/dd HH:mm:ss").toLatin1());
        QByteArray text;
        for (const QByteArray& l : generateLogLines(900, start.addSecs(i * 311), quint32(40 + i)))
            if (LineKind::stampTime(l) <= until)
                text += l + "\r\n";
        writeAll(folder + "/Kelmora.txt", text);
        writeAll(
            folder + "/varnok-run.txt",
            runFile(now.addSecs(-std::min<qint64>(o.grownAgo, 1800)), o.result, o.status, 12 + i));
        QFile f(folder + "/Kelmora.txt");
        if (f.open(QIODevice::ReadWrite))
            f.setFileTime(now.addSecs(-o.grownAgo), QFileDevice::FileModificationTime);
        ++i;
    }
    return now;
}

void shoot(const QString& file)
{
    QTemporaryDir dir;
    const QDateTime now = writeFleet(QDir(dir.path()));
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
