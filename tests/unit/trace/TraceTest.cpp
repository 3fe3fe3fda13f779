// The trace operations against the worked example and the edge cases of the trace.
#include "trace/Trace.h"
#include "platform/Cp932.h"

#include <gtest/gtest.h>

namespace {

TEST(Trace, WorkedExampleOfAFetch)
{
    Trace t;
    const QByteArray prompt("\r\n> ");
    t.TraceLine(cp932Text("正常接続"));
    t.TraceLine(cp932Text("受信文字列:"));
    t.TraceHex(prompt);
    t.TraceLine("");
    t.TraceAppend(prompt);
    t.TraceLine(cp932Text("プロンプト受信(2)"));
    t.TraceLine(cp932Text("受信文字列:"));
    t.TraceHex(prompt);
    t.TraceLine("");
    // A line written after finished text gets its CR LF behind it; after an open line it gets CR
    // LF in front and stays open itself. The "> " of the append is open, so from there on the
    // lines stay open and the second hex dump follows its label directly, while the first stands
    // on a line of its own.
    QByteArray expected = cp932Text("正常接続") + "\r\n" + cp932Text("受信文字列:") + "\r\n" +
                          "0D 0A 3E 20 \r\n" + "\r\n> " + "\r\n" + cp932Text("プロンプト受信(2)") +
                          "\r\n" + cp932Text("受信文字列:") + "0D 0A 3E 20 " + "\r\n";
    EXPECT_EQ(t.text(), expected);
}

struct Case {
    const char* name;
    QByteArray before;
    std::function<void(Trace&)> op;
    QByteArray after;
};

TEST(Trace, EdgeCases)
{
    const Case cases[] = {
        {"line on empty", "", [](Trace& t) { t.TraceLine("A"); }, "A\r\n"},
        {"empty line on empty", "", [](Trace& t) { t.TraceLine(""); }, "\r\n"},
        {"empty line after CR LF", "A\r\n", [](Trace& t) { t.TraceLine(""); }, "A\r\n\r\n"},
        {"empty line ends the last line", "A", [](Trace& t) { t.TraceLine(""); }, "A\r\n"},
        {"two lines after an append", "",
         [](Trace& t) {
             t.TraceAppend("x");
             t.TraceLine("A");
             t.TraceLine("B");
         },
         "x\r\nA\r\nB"},
        {"hex", "", [](Trace& t) { t.TraceHex(QByteArray("\x00\x0A\xFF", 3)); }, "00 0A FF "},
        {"hex of nothing", "A", [](Trace& t) { t.TraceHex(""); }, "A"},
        {"append of nothing", "A", [](Trace& t) { t.TraceAppend(""); }, "A"},
        {"line holding CR LF", "", [](Trace& t) { t.TraceLine("A\r\nB"); }, "A\r\nB\r\n"},
        {"text counts up to a NUL", "", [](Trace& t) { t.TraceLine(QByteArray("A\0B", 3)); },
         "A\r\n"},
        {"typed text then append", "typed", [](Trace& t) { t.TraceAppend("x"); }, "typedx"},
        {"typed text then line", "typed", [](Trace& t) { t.TraceLine("x"); }, "typed\r\nx"},
        {"clear", "A\r\n", [](Trace& t) { t.clear(); }, ""},
    };
    for (const Case& c : cases) {
        Trace t;
        // The starting text is put in as a user's edit, which sets it exactly, with no line end
        // added.
        t.replaceByUser(c.before);
        c.op(t);
        EXPECT_EQ(t.text(), c.after) << c.name;
    }
}

TEST(Trace, ResetsTellTheViewToStartOver)
{
    Trace t;
    int changes = 0;
    // Counts the calls that tell a view to refresh.
    t.onChanged = [&] { ++changes; };
    quint64 r = t.resets();
    t.TraceLine("A");
    // An addition leaves the counter alone, so a view may append the new part instead of
    // reloading.
    EXPECT_EQ(t.resets(), r);
    t.clear();
    EXPECT_EQ(t.resets(), r + 1);
    t.replaceByUser("typed");
    EXPECT_EQ(t.resets(), r + 2);
    // The two are the line and the clear; replaceByUser raises the resets but makes no call.
    EXPECT_EQ(changes, 2); // the user's own edit is not echoed back
}

} // namespace
