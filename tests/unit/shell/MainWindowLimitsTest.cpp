// The main window's limits as a user meets them: waits that cannot expire, and status texts
// longer than their field, with reasons in Japanese and in the trace.
#include "fetch/Fetch.h"
#include "platform/Cp932.h"
#include "platform/Failure.h"
#include "shell/NumberField.h"
#include "tools/router-sim/LogGenerator.h"
#include "tools/router-sim/RouterSim.h"

#include <QDir>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

#include "MainWindowFixture.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {

const QString timeOut1Refused =
    QStringLiteral("受信開始待ち時間[ms]は1から3600000までの整数で指定してください");
const QString timeOut2Refused =
    QStringLiteral("受信間隔待ち時間[ms]は1から3600000までの整数で指定してください");

// A settings file's wait that cannot expire is shown as it stands; 実行 then starts nothing and
// says which field and what it may hold, and the close writes the value back unchanged.
TEST_F(MainWindow, AWaitThatCannotExpireIsShownAndRefusedAtTheStart)
{
    struct Case {
        QByteArray lines;
        const char* shown1;
        const char* shown2;
        const QString& refusal;
    };
    const Case cases[] = {
        {"TimeOut1=0\r\n", "0", "500", timeOut1Refused},
        {"TimeOut1=-5\r\n", "-5", "500", timeOut1Refused},
        {"TimeOut1=abc\r\n", "0", "500", timeOut1Refused},
        {"TimeOut1=99999999\r\n", "99999999", "500", timeOut1Refused},
        {"TimeOut2=0\r\n", "3000", "0", timeOut2Refused},
        {"TimeOut2=-1\r\n", "3000", "-1", timeOut2Refused},
    };
    for (const Case& c : cases) {
        writeSettings("IPAddress=127.0.0.1:9\r\n" + c.lines);
        auto form = makeForm();
        form->show();
        EXPECT_EQ(ui.SpinEdit1->text(), QLatin1String(c.shown1)) << c.lines.constData();
        EXPECT_EQ(ui.SpinEdit2->text(), QLatin1String(c.shown2)) << c.lines.constData();
        QTest::mouseClick(ui.Button1, Qt::LeftButton);
        EXPECT_EQ(ui.Edit2->text(), c.refusal) << c.lines.constData();
        EXPECT_TRUE(ui.Button1->isEnabled());
        EXPECT_EQ(form->fetch().FetchState(), FetchStateValue::Idle);
        EXPECT_TRUE(form->trace().text().endsWith(Cp932::fromUnicode(c.refusal) + "\r\n"));
        // Put right, the next press starts the fetch.
        ui.SpinEdit1->setValue(3000);
        ui.SpinEdit2->setValue(500);
        QTest::mouseClick(ui.Button1, Qt::LeftButton);
        EXPECT_EQ(form->fetch().FetchState(), FetchStateValue::Negotiating);
    }
}

// What the fields refuse, as the user typed it: a fraction and a number beyond the range.
TEST_F(MainWindow, TheWaitFieldsRefuseWhatCannotBeAWait)
{
    auto form = makeForm();
    form->show();
    for (NumberField* field : {ui.SpinEdit1, ui.SpinEdit2}) {
        for (auto [typed, shown] : {std::pair{"12.5", "125"}, std::pair{"99999999999", "999999"},
                                    std::pair{"-3", "3"}, std::pair{"0", ""}}) {
            field->clear();
            QTest::keyClicks(field, typed);
            EXPECT_EQ(field->text(), QLatin1String(shown)) << typed;
        }
    }
}

// The tooltip of the status field is its whole text, whoever put it there.
TEST_F(MainWindow, TheStatusFieldsTooltipShowsTheWholeText)
{
    auto form = makeForm();
    form->show();
    const QString text =
        QStringLiteral("ログファイル「/home/someone/router-log/Kelmora.txt」に書き込めません: "
                       "ディスクの空きがありません (No space left on device)");
    form->StatusText(text);
    EXPECT_GT(ui.Edit2->fontMetrics().horizontalAdvance(text), ui.Edit2->width());
    EXPECT_EQ(ui.Edit2->toolTip(), text);
    form->ApplicationException(Failure(QStringLiteral("アドレスが入力されていません")));
    EXPECT_EQ(ui.Edit2->toolTip(), QStringLiteral("アドレスが入力されていません"));
    ui.Edit2->clear();
    QTest::keyClicks(ui.Edit2, "typed");
    EXPECT_EQ(ui.Edit2->toolTip(), QStringLiteral("typed"));
    // As the window system asks for it: a tooltip event over the field shows that text.
    QHelpEvent help(QEvent::ToolTip, ui.Edit2->rect().center(),
                    ui.Edit2->mapToGlobal(ui.Edit2->rect().center()));
    QCoreApplication::sendEvent(ui.Edit2, &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("typed"));
    QToolTip::hideText();
}

// The common reasons of the file system in Japanese, the system's own text after them; any
// other message as it stands. Each goes to the trace as the status field shows it.
TEST_F(MainWindow, FileSystemReasonsComeInJapaneseAndGoToTheTrace)
{
    auto form = makeForm();
    const QString file = QStringLiteral("ログファイル「Kelmora.txt」に書き込めません: ");
    const std::pair<QString, QString> cases[] = {
        {file + "No space left on device",
         file + "ディスクの空きがありません (No space left on device)"},
        {file + "Permission denied", file + "アクセス権がありません (Permission denied)"},
        {file + "Read-only file system",
         file + "読み取り専用のファイルシステムです (Read-only file system)"},
        {QStringLiteral("ログファイル「Kelmora.txt」は他の実行が使用中です: Resource temporarily "
                        "unavailable"),
         QStringLiteral("ログファイル「Kelmora.txt」は他の実行が使用中です: "
                        "他の実行がロックしています (Resource temporarily unavailable)")},
        {file + "No such file or directory",
         file + "フォルダがありません (No such file or directory)"},
        {file + "Input/output error", file + "Input/output error"},
        {QStringLiteral("Permission denied"), QStringLiteral("Permission denied")},
    };
    for (const auto& [message, shown] : cases) {
        form->trace().clear();
        form->ApplicationException(Failure(message));
        EXPECT_EQ(ui.Edit2->text(), shown);
        EXPECT_EQ(form->trace().text(), Cp932::fromUnicode(shown) + "\r\n");
    }
}

#ifndef _WIN32
// End to end: a log file that another program holds locked, as a fetch meets it.
TEST_F(MainWindow, ALogFileHeldByAnotherRunIsSaidInJapanese)
{
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(dir.path());
    RouterSim sim;
    sim.options().password = "pw";
    sim.options().logLines = generateLogLines(5);
    sim.options().pauseMs = 0;
    ASSERT_TRUE(sim.listen(QHostAddress::LocalHost, 0));
    writeSettings(QStringLiteral("IPAddress=127.0.0.1:%1\r\nSavePassword=1\r\nPassword=pw\r\n"
                                 "TimeOut1=3000\r\nTimeOut2=200\r\n")
                      .arg(sim.port())
                      .toLatin1());
    const int held = ::open("Kelmora.txt", O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    {
        auto form = makeForm();
        form->show();
        ui.Button1->click();
        const QString shown = QStringLiteral("ログファイル「Kelmora.txt」は他の実行が使用中です: "
                                             "他の実行がロックしています (%1)")
                                  .arg(QString::fromLocal8Bit(strerror(EWOULDBLOCK)));
        EXPECT_TRUE(runEventsUntil([&] { return ui.Edit2->text() == shown; }, 15000))
            << ui.Edit2->text().toStdString();
        EXPECT_EQ(ui.Edit2->toolTip(), shown);
        // The last line of the trace: after the merge's own lines, on a line of its own.
        EXPECT_TRUE(form->trace().text().endsWith("\n" + Cp932::fromUnicode(shown)) ||
                    form->trace().text().endsWith("\n" + Cp932::fromUnicode(shown) + "\r\n"));
    }
    ::close(held);
    QDir::setCurrent(oldCwd);
}
#endif

} // namespace
