// Splitting, joining and the dated-line test, as tables.
#include "logfile/LogLines.h"

#include <gtest/gtest.h>

namespace {

using Lines = QList<QByteArray>;

// An empty rest after the last line end is no line of its own: "a\r\n" gives one line, "\r\n" one
// empty line, and empty text none.
struct SplitCase {
    QByteArray text;
    Lines lines;
};

TEST(LogLines, SplitsByEveryKindOfLineEnd)
{
    // CR LF counts as one end, but LF CR as two, so "a\n\rb" has an empty line in the middle; in
    // "a\r\r\nb" the first CR ends "a" and the pair ends the empty line.
    const SplitCase cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r", {"a"}},
        {"a\n", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\rb\nc", {"a", "b", "c"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"\r\n", {""}},
        {"\r\n\r\n", {"", ""}},
        {"\n\n", {"", ""}},
        {"a\r\n\r\n", {"a", ""}},
        {"> ", {"> "}},
        {"long line of more than eight bytes\rx", {"long line of more than eight bytes", "x"}},
        {QByteArray("\x82\xa0\x0d\x0a\x83\x41", 6), {"\x82\xa0", "\x83\x41"}},
    };
    // Hex keeps the CRs and LFs of a failing text visible in the message.
    for (const SplitCase& c : cases)
        EXPECT_EQ(splitLogLines(c.text), c.lines) << c.text.toHex(' ').constData();
}

TEST(LogLines, JoinsWithCrLfAfterEveryLine)
{
    EXPECT_EQ(joinLogLines({}), QByteArray());
    // One empty line still gets its CR LF, which keeps it apart from the empty list.
    EXPECT_EQ(joinLogLines({""}), QByteArray("\r\n"));
    EXPECT_EQ(joinLogLines({"a", "", "> "}), QByteArray("a\r\n\r\n> \r\n"));
}

// Every byte offset of a CR or LF in a long text is found, wherever it falls in an 8-byte word.
TEST(LogLines, FindsLineEndsAtEveryOffset)
{
    for (char end : {'\r', '\n'}) {
        for (int at = 0; at < 40; ++at) {
            QByteArray text(40, '\xff');
            text[at] = end;
            EXPECT_EQ(findLineEnd(text.constData(), text.constData() + text.size()) -
                          text.constData(),
                      at);
        }
    }
    // 0x8d is CR with the high bit set, so a search that dropped that bit would stop here; 33
    // bytes are four words and one byte over, and finding nothing returns the end pointer.
    const QByteArray none(33, '\x8d');
    EXPECT_EQ(findLineEnd(none.constData(), none.constData() + none.size()),
              none.constData() + none.size());
}

struct DateCase {
    QByteArray line;
    bool dated;
};

TEST(LogLines, DatedLineLooksOnlyAtTheFiveSeparators)
{
    // The separators sit at offsets 4, 7, 10, 13 and 16, so 17 bytes are the least that pass; in
    // "20261/2/20" the first slash has slipped to offset 5.
    const DateCase cases[] = {
        {"", false},
        {"> ", false},
        {"2026/12/20 03:10:", true},
        {"2026/12/20 03:10", false},
        {"2026/12/20 03:10:00: PP[01] up", true},
        {"abcd/ef/gh ij:kl:mnop", true},
        {"    /  /     :  :", true},
        {"2026-12-20 03:10:00: x", false},
        {"2026/12/20T03:10:00: x", false},
        {"2026/12/20 03.10:00: x", false},
        {"2026/12/20 03:10.00: x", false},
        {"2026/12 20 03:10:00: x", false},
        {"20261/2/20 03:10:00: x", false},
    };
    for (const DateCase& c : cases)
        EXPECT_EQ(IsLogDateLine(c.line), c.dated) << c.line.constData();
}

} // namespace
