// The main window's fields and keys as a user meets them: long texts, pasted line breaks, the
// wheel, Enter on the start button, and typing into the trace during a fetch.
#include "fetch/Fetch.h"
#include "platform/Cp932.h"
#include "platform/Failure.h"
#include "shell/NumberField.h"
#include "tools/router-sim/LogGenerator.h"
#include "tools/router-sim/RouterSim.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include "MainWindowFixture.h"

namespace {

TEST_F(MainWindow, LongStatusAndAddressShowTheirStart)
{
    const QString address = QStringLiteral("[0000:0000:0000:0000:0000:0000:0000:0001]:23");
    writeSettings("IPAddress=" + address.toLatin1() + "\r\n");
    auto form = makeForm();
    form->show();
    EXPECT_EQ(ui.Edit1->text(), address);
    EXPECT_GT(ui.Edit1->fontMetrics().horizontalAdvance(address), ui.Edit1->width());
    EXPECT_EQ(ui.Edit1->cursorPosition(), 0);
    const QString texts[] = {
        QStringLiteral("console linesコマンドに失敗しました"),
        QStringLiteral("ログファイル「Kelmora.txt」に書き込めません: Permission denied"),
    };
    for (const QString& text : texts) {
        ui.Edit2->end(false);
        form->StatusText(text);
        EXPECT_GT(ui.Edit2->fontMetrics().horizontalAdvance(text), ui.Edit2->width());
        EXPECT_EQ(ui.Edit2->cursorPosition(), 0) << text.toStdString();
        ui.Edit2->end(false);
        form->ApplicationException(Failure(text));
        EXPECT_EQ(ui.Edit2->cursorPosition(), 0) << text.toStdString();
    }
}

// Each field says what it has no room for: the address field its whole text in its tooltip (as
// it stands, typed or loaded), each wait field its range, at once when a key is refused.
TEST_F(MainWindow, TheFieldsSayWhatTheyCannotShow)
{
    const QString address = QStringLiteral("ssh://admin@127.0.0.1:2222");
    writeSettings("IPAddress=" + address.toLatin1() + "\r\nTimeOut1=3600000\r\n");
    auto form = makeForm();
    form->show();
    EXPECT_GT(ui.Edit1->fontMetrics().horizontalAdvance(address), ui.Edit1->width());
    EXPECT_EQ(ui.Edit1->toolTip(), address);
    ui.Edit1->end(false);
    QTest::keyClicks(ui.Edit1, QStringLiteral("3"));
    EXPECT_EQ(ui.Edit1->toolTip(), address + u'3');
    const QString range1 =
        QStringLiteral("受信開始待ち時間[ms]は1から3600000までの整数で指定してください");
    const QString range2 =
        QStringLiteral("受信間隔待ち時間[ms]は1から3600000までの整数で指定してください");
    EXPECT_EQ(ui.SpinEdit1->toolTip(), range1);
    EXPECT_EQ(ui.SpinEdit2->toolTip(), range2);
    const QLineEdit* wait = ui.SpinEdit1->findChild<QLineEdit*>();
    EXPECT_EQ(wait->text(), QStringLiteral("3600000"));
    EXPECT_LE(QFontMetrics(wait->font()).horizontalAdvance(wait->text()) + 5,
              wait->contentsRect().width());
    EXPECT_EQ(ui.SpinEdit1->geometry(), QRect(136, 96, 65, 21));
    ui.SpinEdit2->setFocus();
    ui.SpinEdit2->selectAll();
    QTest::keyClicks(ui.SpinEdit2, QStringLiteral("3600001"));
    EXPECT_EQ(ui.SpinEdit2->value(), 360000);
    EXPECT_EQ(QToolTip::text(), range2);
}

TEST_F(MainWindow, PastedLineBreaksAreLeftOut)
{
    writeSettings("IPAddress=127.0.0.1\r\n");
    auto form = makeForm();
    form->show();
    const struct {
        QLineEdit* field;
        const char* before;
        const char* pasted;
        const char* after;
    } cases[] = {
        {ui.MaskEdit1, "", "pw\r\n", "pw"},
        {ui.MaskEdit1, "p", "w\n", "pw"},
        {ui.Edit2, "", "a\r\nb\rc\u2028d", "abcd"},
        {ui.Edit1, "", "\r\naddr\r\n", "addr"}, // last: saved below
    };
    for (const auto& c : cases) {
        c.field->setText(QString::fromUtf8(c.before));
        c.field->setFocus();
        QGuiApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
        QTest::keyClick(c.field, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(c.field->text(), QString::fromUtf8(c.after)) << c.pasted;
        EXPECT_EQ(c.field->cursorPosition(), c.field->text().size()) << c.pasted;
    }
    EXPECT_EQ(form->password(), QStringLiteral("pw"));
    form->close();
    EXPECT_TRUE(readFileBytes(ini).contains("\r\nIPAddress=addr\r\n"));
}

TEST_F(MainWindow, TheWheelTurnsOnlyTheNumberFieldThatHasTheFocus)
{
    auto form = makeForm();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // One notch of the wheel over the field, delivered as the window system delivers it.
    auto wheel = [](NumberField* field, int notches) {
        const QPoint at = field->rect().center();
        QWidget* under = field->childAt(at) ? field->childAt(at) : field;
        const QPoint local = under->mapFrom(field, at);
        QWheelEvent e(local, under->mapToGlobal(local), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&e);
        qApp->notify(under, &e); // sendEvent would take the spontaneity away
    };
    for (NumberField* field : {ui.SpinEdit1, ui.SpinEdit2}) {
        field->setValue(10);
        ui.Button1->setFocus();
        wheel(field, -3);
        EXPECT_EQ(field->value(), 10) << field->objectName().toStdString();
        EXPECT_FALSE(field->hasFocus()) << field->objectName().toStdString();
        field->setFocus();
        wheel(field, -3);
        EXPECT_EQ(field->value(), 7) << field->objectName().toStdString();
    }
}

// The main window fetching from the simulated router on a loopback port of its own, with the
// log file in a temporary current directory.
class MainWindowFetch : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        oldCwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
        sim.options().password = "pw";
        sim.options().logLines = generateLogLines(40);
        sim.options().pauseMs = 5;
        sim.options().splitReplies = 256; // many arrivals, each a handler writing the trace
        ASSERT_TRUE(sim.listen(QHostAddress::LocalHost, 0));
        address = QStringLiteral("127.0.0.1:%1").arg(sim.port());
        writeSettings("IPAddress=" + address.toLatin1() +
                      "\r\nSavePassword=1\r\nPassword=pw\r\nTimeOut1=3000\r\nTimeOut2=200\r\n");
    }
    void TearDown() override
    {
        MainWindow::TearDown();
        QDir::setCurrent(oldCwd);
    }
    // Until the fetch numbered `sessions` has written the log file.
    bool fetchWritten(TForm1& form, int sessions)
    {
        const Form1Controls controls(form);
        return runEventsUntil(
            [&] {
                return sim.sessionsStarted() == sessions && controls.Button1->isEnabled() &&
                       controls.Edit2->text() == QStringLiteral("ログ書き出し終了");
            },
            15000);
    }

    QString oldCwd;
    RouterSim sim;
    QString address;
};

TEST_F(MainWindowFetch, EnterOnTheFocusedStartButtonFetchesAndTheFocusComesBack)
{
    auto form = makeForm();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // The button is no default button: Enter in a field starts nothing.
    ui.Edit1->setFocus();
    QTest::keyClick(ui.Edit1, Qt::Key_Return);
    EXPECT_EQ(form->fetch().FetchState(), FetchStateValue::Idle);
    int sessions = 0;
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        ui.Button1->setFocus();
        QTest::keyClick(ui.Button1, key);
        EXPECT_EQ(form->fetch().FetchState(), FetchStateValue::Negotiating) << key;
        EXPECT_FALSE(ui.Button1->isEnabled());
        // A stray key, during the fetch and after it, leaves the address alone: the window
        // itself holds the focus meanwhile.
        ASSERT_EQ(QApplication::focusWidget(), form.get());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_X);
        ASSERT_TRUE(fetchWritten(*form, ++sessions)) << key;
        EXPECT_EQ(QApplication::focusWidget(), ui.Button1);
        EXPECT_FALSE(ui.Edit1->hasSelectedText());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_X);
        EXPECT_EQ(ui.Edit1->text(), address);
    }
    // A held key repeats; it starts no further fetch.
    QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(ui.Button1, &repeated);
    EXPECT_EQ(form->fetch().FetchState(), FetchStateValue::Idle);
    // Moved by the user during a fetch, the focus stays where the user put it.
    QTest::keyClick(ui.Button1, Qt::Key_Return);
    ui.MaskEdit1->setFocus();
    ASSERT_TRUE(fetchWritten(*form, ++sessions));
    EXPECT_EQ(QApplication::focusWidget(), ui.MaskEdit1);
}

TEST_F(MainWindowFetch, TypingIntoTheTraceDuringAFetchLosesNoTraceLine)
{
    sim.options().addLinesPerSession = 3;
    int keys = 0; // outlives the form, whose trace counts on it
    auto form = makeForm();
    form->show();
    form->traceWindow().show();
    ui.Button1->click();
    ASSERT_TRUE(fetchWritten(*form, 1));
    ASSERT_TRUE(runEventsUntil([this] { return sim.options().logLines.size() == 43; }, 15000));
    const QList<QByteArray> log = sim.options().logLines;
    // During the second fetch, after every write and before the trace window's queued update,
    // a key reaches Memo1.
    Trace& trace = form->trace();
    QPlainTextEdit* memo = form->traceWindow().memo();
    trace.onChanged = [&keys, memo, view = trace.onChanged] {
        if (keys < 400) {
            ++keys;
            QCoreApplication::postEvent(
                memo, new QKeyEvent(QEvent::KeyPress, Qt::Key_AsciiTilde, Qt::NoModifier, "~"));
        }
        view();
    };
    ui.Button1->click();
    ASSERT_TRUE(fetchWritten(*form, 2));
    QCoreApplication::processEvents();
    QByteArray text = trace.text();
    EXPECT_EQ(text.count('~'), keys);
    text.replace("~", "");
    // The merge's lines come after the last repaint of the trace window.
    EXPECT_TRUE(text.endsWith("\r\n" + log[39] + "\r\n===\r\n" + cp932Text("旧ログ検索成功") +
                              "\r\n" + cp932Text("新ログ検索成功") + "\r\n40"));
    for (const QByteArray& line : log)
        EXPECT_TRUE(text.contains(line)) << line.toStdString();
}

} // namespace
