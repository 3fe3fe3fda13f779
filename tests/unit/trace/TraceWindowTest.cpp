// The trace window's view of the trace: decoded, appended to, edited by the user, hidden.
#include "platform/Cp932.h"
#include "trace/Unit2.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(TraceWindow, ShowsTheTraceDecodedAndAppendsOnlyWhatIsNew)
{
    Trace t;
    TForm2 w(t);
    w.show();
    t.TraceLine(cp932Text("正常接続"));
    t.TraceHex("\r\n");
    w.syncView();
    EXPECT_EQ(w.memo()->toPlainText(), QStringLiteral("正常接続\n0D 0A "));
    // A double-byte character and a CR LF split across two writes show whole.
    QByteArray a = cp932Text("あ");
    t.TraceAppend(a.left(1));
    w.syncView();
    t.TraceAppend(a.mid(1) + "\r");
    w.syncView();
    t.TraceAppend("\nB");
    w.syncView();
    EXPECT_EQ(w.memo()->toPlainText(), QStringLiteral("正常接続\n0D 0A あ\nB"));
    t.clear();
    w.syncView();
    EXPECT_EQ(w.memo()->toPlainText(), QString());
}

// A trace far longer than the window keeps costs the window only its last part, from a line's
// start on; an edit there leaves the part it does not show as it was.
TEST(TraceWindow, ALongTraceShowsItsLastPartOnly)
{
    Trace t;
    TForm2 w(t);
    w.setMaxShownBytesForTest(20);
    w.show();
    t.TraceLine("line 1 of the trace");
    w.syncView();
    EXPECT_EQ(w.memo()->toPlainText(), QStringLiteral("line 1 of the trace\n"));
    t.TraceLine("line 2 of the trace");
    t.TraceLine("line 3 of the trace");
    w.syncView();
    EXPECT_EQ(w.memo()->toPlainText(), QStringLiteral("line 3 of the trace\n"));
    EXPECT_EQ(t.text().size(), 3 * 21); // the trace keeps every line

    QTest::keyClick(w.memo(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(w.memo(), "x");
    EXPECT_EQ(t.text(), QByteArray("line 1 of the trace\r\nline 2 of the trace\r\n"
                                   "line 3 of the trace\r\nx"));
}

TEST(TraceWindow, TextTheUserTypesBecomesPartOfTheTrace)
{
    Trace t;
    TForm2 w(t);
    w.show();
    t.TraceLine("A");
    w.syncView();
    w.memo()->moveCursor(QTextCursor::End);
    QTest::keyClicks(w.memo(), "typed");
    EXPECT_EQ(t.text(), QByteArray("A\r\ntyped"));
    t.TraceAppend("x");
    t.TraceLine("B");
    w.syncView();
    EXPECT_EQ(t.text(), QByteArray("A\r\ntypedx\r\nB"));
    EXPECT_EQ(w.memo()->toPlainText(), QStringLiteral("A\ntypedx\nB"));
    // Each write below leaves the view's update queued when the user acts: no line is lost.
    t.TraceLine("C");
    QTest::keyClicks(w.memo(), "y");
    EXPECT_EQ(t.text(), QByteArray("A\r\ntypedx\r\nB\r\nCy"));
    // The context menu's paste comes by no key: what is not on the screen yet stays after it.
    t.TraceLine("D");
    QGuiApplication::clipboard()->setText(QStringLiteral("z"));
    w.memo()->paste();
    EXPECT_EQ(t.text(), QByteArray("A\r\ntypedx\r\nB\r\nCyz\r\nD"));
    QCoreApplication::processEvents();
    EXPECT_EQ(w.memo()->toPlainText(), QStringLiteral("A\ntypedx\nB\nCyz\nD"));
    // A paste into the text of a trace cleared since leaves the new trace as it is.
    t.clear();
    t.TraceLine("E");
    w.memo()->paste();
    EXPECT_EQ(t.text(), QByteArray("E\r\n"));
    QCoreApplication::processEvents();
    EXPECT_EQ(w.memo()->toPlainText(), QStringLiteral("E\n"));
}

TEST(TraceWindow, HiddenWindowCatchesUpWhenShown)
{
    Trace t;
    TForm2 w(t);
    t.TraceLine("A");
    w.repaintNow();
    EXPECT_EQ(w.memo()->toPlainText(), QString()); // nothing to draw while hidden
    t.clear();
    t.TraceLine("B");
    w.show();
    EXPECT_EQ(w.memo()->toPlainText(), QStringLiteral("B\n"));
    w.hide();
    t.TraceAppend("C");
    w.show();
    EXPECT_EQ(w.memo()->toPlainText(), QStringLiteral("B\nC"));
}

TEST(TraceWindow, WindowProperties)
{
    Trace t;
    TForm2 w(t);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("DebugInfo"));
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.memo()->objectName(), QStringLiteral("Memo1"));
    EXPECT_EQ(w.memo()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(w.memo()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(w.memo()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_FALSE(w.memo()->isReadOnly());
    EXPECT_EQ(w.memo()->font().family(), QStringLiteral("IPAGothic"));
    EXPECT_EQ(w.memo()->font().pixelSize(), 12);
    w.show();
    w.close(); // closing only hides it
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.testAttribute(Qt::WA_DeleteOnClose));
}

} // namespace
