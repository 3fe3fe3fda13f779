// The main window as built: its components, layout, first show, failure display and closing.
#include "fetch/Fetch.h"
#include "platform/Cp932.h"
#include "platform/Failure.h"
#include "platform/WaitTimer.h"
#include "shell/NumberField.h"
#include "shell/Outcome.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include "MainWindowFixture.h"

namespace {

TEST_F(MainWindow, NineteenComponentsInDeclaredOrder)
{
    auto form = makeForm();
    const QStringList expected = {"ClientSocket1", "Button1", "Label1",    "MaskEdit1", "Edit1",
                                  "Label2",        "Label3",  "Label4",    "Label5",    "CheckBox1",
                                  "Label6",        "Edit2",   "Label8",    "Timer1",    "Label7",
                                  "SpinEdit1",     "Label9",  "SpinEdit2", "Label10"};
    QStringList names;
    for (QObject* child : form->children())
        if (expected.contains(child->objectName()))
            names << child->objectName();
    EXPECT_EQ(names, expected);
}

TEST_F(MainWindow, LayoutTextsAndFonts)
{
    auto form = makeForm();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Varnok Ver. 0.25"));
    EXPECT_EQ(form->minimumSize(), QSize(293, 217));
    EXPECT_EQ(form->maximumSize(), QSize(293, 217));
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(form->font().family(), QStringLiteral("IPAPGothic"));
    EXPECT_EQ(form->font().pixelSize(), 12);

    struct Place {
        const char* name;
        QRect rect; // width 0: a label, which sizes itself to its text
        const char* text;
    };
    const Place places[] = {
        {"Label3", {16, 8, 0, 0}, "YAMAHA RTA50i のログを取得し,"},
        {"Label4", {16, 24, 0, 0}, "Kelmora.txt に差分を追加書き込みします。"},
        {"Label10", {224, 8, 0, 0}, "自動実行中"},
        {"Label2", {16, 56, 0, 0}, "IPアドレス"},
        {"Edit1", {80, 48, 121, 20}, "192.168.0.1"}, // the default, with no settings file
        {"Label1", {16, 80, 0, 0}, "Password"},
        {"MaskEdit1", {80, 72, 121, 20}, ""},
        {"CheckBox1", {216, 72, 73, 17}, "保存する"},
        {"Label7", {16, 104, 0, 0}, "受信開始待ち時間[ms]"},
        {"SpinEdit1", {136, 96, 65, 21}, nullptr},
        {"Label9", {16, 128, 0, 0}, "受信間隔待ち時間[ms]"},
        {"SpinEdit2", {136, 120, 65, 21}, nullptr},
        {"Label8", {16, 160, 0, 0}, "状態"},
        {"Edit2", {80, 152, 169, 20}, ""},
        {"Button1", {8, 184, 75, 25}, "実行"},
        {"Label5", {96, 184, 0, 0}, nullptr},
        {"Label6", {96, 200, 0, 0}, nullptr},
    };
    for (const Place& p : places) {
        auto* w = form->findChild<QWidget*>(QString::fromLatin1(p.name));
        ASSERT_NE(w, nullptr) << p.name;
        if (p.rect.width() == 0)
            EXPECT_EQ(w->pos(), p.rect.topLeft()) << p.name;
        else
            EXPECT_EQ(w->geometry(), p.rect) << p.name;
        QString text;
        if (auto* l = qobject_cast<QLabel*>(w))
            text = l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            text = b->text();
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            text = e->text();
        if (p.text) {
            EXPECT_EQ(text, QString::fromUtf8(p.text)) << p.name;
        }
        EXPECT_EQ(w->font().family(), QStringLiteral("IPAPGothic")) << p.name;
    }
    EXPECT_TRUE(ui.Label10->isHidden());
    EXPECT_EQ(ui.Label10->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(ui.MaskEdit1->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(ui.Button1->isDefault());
    EXPECT_FALSE(ui.Label5->text().isEmpty());
    // No web address of its own: the line credits the toolkit the program runs on.
    EXPECT_EQ(ui.Label6->text(),
              QStringLiteral("Qt %1 を使用しています").arg(QString::fromLatin1(qVersion())));
    EXPECT_LE(ui.Label6->geometry().right(), form->width());
}

TEST_F(MainWindow, TabOrder)
{
    auto form = makeForm();
    const QList<QWidget*> order = {ui.Button1,   ui.Edit1,     ui.MaskEdit1, ui.CheckBox1,
                                   ui.SpinEdit1, ui.SpinEdit2, ui.Edit2};
    QList<QWidget*> seen{ui.Button1};
    QWidget* w = ui.Button1;
    for (int steps = 0; steps < 100 && seen.size() < order.size(); ++steps) {
        w = w->nextInFocusChain();
        if (order.contains(w) && !seen.contains(w))
            seen << w;
    }
    EXPECT_EQ(seen, order);
}

TEST_F(MainWindow, CreateSetsTheFlagsAndFirstShowRunsOnce)
{
    writeSettings("IPAddress=127.0.0.1\r\nDebug=-1\r\n");
    auto form = makeForm();
    EXPECT_EQ(form->AutoMode, 0);
    EXPECT_EQ(form->FirstShow, 1);
    EXPECT_EQ(form->DebugMode, -1);
    EXPECT_FALSE(form->traceWindow().isVisible());
    form->show();
    EXPECT_EQ(form->FirstShow, 0);
    EXPECT_TRUE(form->traceWindow().isVisible());
    form->traceWindow().hide();
    form->hide();
    form->show(); // a later show repeats none of the first-show work
    EXPECT_FALSE(form->traceWindow().isVisible());
    EXPECT_EQ(form->AutoMode, 0);
    EXPECT_TRUE(ui.Label10->isHidden());
    EXPECT_EQ(form->fetch().FetchState(), FetchStateValue::Idle);
}

TEST_F(MainWindow, DebugZeroLeavesTheTraceWindowHidden)
{
    writeSettings("IPAddress=127.0.0.1\r\nDebug=0\r\n");
    auto form = makeForm();
    form->show();
    EXPECT_FALSE(form->traceWindow().isVisible());
}

TEST_F(MainWindow, AutoStartsAFetchAtTheFirstShow)
{
    // Nothing listens on this loopback port, so the attempt is refused; the first wait is the
    // longest, so that nothing expires while the test looks.
    writeSettings("IPAddress=127.0.0.1:9\r\nTimeOut1=3600000\r\n");
    auto form = makeForm({"x", "/autorun", "/Auto"});
    form->show();
    EXPECT_EQ(form->AutoMode, 1);
    EXPECT_TRUE(ui.Label10->isVisible());
    EXPECT_EQ(form->fetch().FetchState(), FetchStateValue::Negotiating);
    EXPECT_FALSE(ui.Button1->isEnabled());
    EXPECT_EQ(ui.Edit2->text(), QStringLiteral("telnetネゴシエーション開始"));
}

TEST_F(MainWindow, FailureDisplay)
{
    auto form = makeForm();
    const auto notification = [](int code) {
        return Failure(QStringLiteral("Asynchronous socket error %1").arg(code),
                       Failure::Origin::SocketNotification, code);
    };
    const std::pair<Failure, const char*> cases[] = {
        {notification(10061), "telnetが使用中です"},
        {notification(10060), "telnetが応答しません"},
        {notification(10054), "Asynchronous socket error 10054"},
        // A call the socket layer refused at once keeps its message, whatever its number.
        {Failure(QStringLiteral("Socket error 10061 on send"), Failure::Origin::SocketCall, 10061),
         "Socket error 10061 on send"},
        // The words of a message decide nothing: without the number it shows as it stands.
        {Failure(QStringLiteral("Asynchronous socket error 10061")),
         "Asynchronous socket error 10061"},
        {Failure(QStringLiteral("ログファイルに書き込めません")), "ログファイルに書き込めません"},
    };
    ui.Button1->setEnabled(false);
    form->trace().clear(); // the lines that name the settings file, from the creation
    form->trace().TraceLine("kept");
    for (const auto& [failure, status] : cases) {
        form->ApplicationException(failure);
        EXPECT_EQ(ui.Edit2->text(), QString::fromUtf8(status)) << failure.what();
    }
    EXPECT_FALSE(ui.Button1->isEnabled());
    // A message of its own carries a reason, which the trace keeps whole; the two fixed texts
    // say nothing more than the status field does.
    EXPECT_EQ(form->trace().text(), "kept\r\nAsynchronous socket error 10054\r\n"
                                    "Socket error 10061 on send\r\n"
                                    "Asynchronous socket error 10061\r\n" +
                                        cp932Text("ログファイルに書き込めません") + "\r\n");
    EXPECT_EQ(form->fetch().FetchState(), FetchStateValue::Idle);
}

TEST_F(MainWindow, StatusTextRepaintsAtOnce)
{
    auto form = makeForm();
    form->show();
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    } counter;
    form->installEventFilter(&counter);
    ui.Edit2->installEventFilter(&counter);
    QCoreApplication::processEvents();
    counter.paints = 0;
    form->StatusText(QStringLiteral("接続中"));
    EXPECT_EQ(ui.Edit2->text(), QStringLiteral("接続中"));
    EXPECT_GT(counter.paints, 0);
    counter.paints = 0;
    form->ApplicationException(Failure(QStringLiteral("x")));
    EXPECT_EQ(counter.paints, 0);
}

TEST_F(MainWindow, ClosingSavesHidesTheTraceWindowAndEndsTheProgram)
{
    writeSettings("IPAddress=127.0.0.1\r\nDebug=1\r\n");
    auto form = makeForm();
    form->show();
    ASSERT_TRUE(form->traceWindow().isVisible());
    QFile::remove(ini);
    QSignalSpy closed(form.get(), &TForm1::closed);
    form->close();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(form->traceWindow().isVisible());
    EXPECT_TRUE(QFile::exists(ini));
}

// A settings file that cannot be written does not stop the close, and is not passed over in
// silence: the status field and the trace say which file and why.
TEST_F(MainWindow, ASaveThatFailsIsShownAndTracedAndTheCloseGoesAhead)
{
    writeSettings("IPAddress=127.0.0.1\r\n");
    auto form = makeForm();
    form->show();
    QFile::remove(ini);
    ASSERT_TRUE(QDir().mkdir(ini)); // a folder where the file should be
    QSignalSpy closed(form.get(), &TForm1::closed);
    form->close();
    EXPECT_EQ(closed.count(), 1);
    const QString start = QStringLiteral("設定ファイル「%1」に書き込めません: ").arg(ini);
    EXPECT_TRUE(ui.Edit2->text().startsWith(start)) << ui.Edit2->text().toStdString();
    EXPECT_TRUE(form->trace().text().contains(Cp932::fromUnicode(ui.Edit2->text())));
    EXPECT_TRUE(QFileInfo(ini).isDir());
}

TEST_F(MainWindow, ClosingDuringAFetchSavesTheSettingsAllTheSame)
{
    writeSettings("IPAddress=127.0.0.1:9\r\nTimeOut1=3600000\r\n");
    auto form = makeForm();
    form->show();
    ui.Button1->click();
    ASSERT_EQ(form->fetch().FetchState(), FetchStateValue::Negotiating);
    ui.SpinEdit2->setValue(-7);
    form->close();
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(
        f.readAll(),
        QByteArray("[Setup]\r\nIPAddress=127.0.0.1:9\r\nTimeOut1=3600000\r\nSavePassword=0\r\n"
                   "Password=\r\nTimeOut2=-7\r\nDebug=0\r\n"));
}

TEST_F(MainWindow, EveryControlHasAnAccessibleName)
{
    auto form = makeForm();
    const std::pair<QWidget*, const char*> names[] = {
        {ui.Edit1, "IPアドレス"},
        {ui.MaskEdit1, "Password"},
        {ui.CheckBox1, "保存する"},
        {ui.SpinEdit1, "受信開始待ち時間[ms]"},
        {ui.SpinEdit2, "受信間隔待ち時間[ms]"},
        {ui.Edit2, "状態"},
        {ui.Button1, "実行"},
    };
    for (auto [widget, name] : names) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(a, nullptr) << name;
        EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8(name)) << name;
    }
    form->StatusText(QStringLiteral("ログ受信中"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(ui.Edit2)->text(QAccessible::Description),
              QStringLiteral("ログ受信中"));
    EXPECT_EQ(ui.Label2->buddy(), ui.Edit1);
}

TEST(Outcome, OneLineWithTheLastStatus)
{
    EXPECT_EQ(outcomeLine(QStringLiteral("ログ書き出し終了"), true, 3),
              QStringLiteral("varnok: ログ書き出し終了 (3 lines added to Kelmora.txt)"));
    EXPECT_EQ(outcomeLine(QStringLiteral("telnetが使用中です"), false, 0),
              QStringLiteral("varnok: telnetが使用中です"));
}

} // namespace
