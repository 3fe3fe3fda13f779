// A shell's CR CR LF (a terminal that keeps ONLCR) is one line end, wherever the arrivals split
// it, with every other byte as it came and nothing held back once the reply is whole.
#include "link/ShellConsole.h"

#include <QList>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct Row {
    QByteArray in;
    QByteArray out;
};

const Row rows[] = {
    {"a\r\r\nb", "a\r\nb"},
    {"a\r\nb", "a\r\nb"}, // a console writing LF through ONLCR
    {"a\nb\n", "a\nb\n"},
    {"a\rb\r", "a\rb\r"}, // lone CRs
    {"a\r\rb", "a\r\rb"}, // two CRs without the LF stay
    {"a\r\r", "a\r\r"},   // ends there: silence or a hang-up
    {"\r\r", "\r\r"},
    {"\r\r\n", "\r\n"},
    {"a\r\r\r\nb", "a\r\r\nb"}, // one CR of the run goes, the others stay
    {"\r\r\n\r\r\n", "\r\n\r\n"},
    {"l1\r\r\nl2\r\r\n> ", "l1\r\nl2\r\n> "},
    {"\n\r\r\n\n", "\n\r\n\n"},
    {QByteArray("\xff\xfd\x18\r\r\n\0\xff", 8), QByteArray("\xff\xfd\x18\r\n\0\xff", 7)},
};

// Decodes the pieces one after another and flushes; every text shown along the way must be the
// start of the last one (the text is only ever appended to).
QByteArray decoded(ShellConsole& shell, const QList<QByteArray>& pieces, bool& appendOnly)
{
    QByteArray text;
    QList<QByteArray> seen;
    for (const QByteArray& piece : pieces) {
        const ConsoleAnswer answer = shell.decode(piece, text);
        EXPECT_TRUE(answer.reply.isEmpty());
        seen << text;
    }
    shell.flush(text);
    appendOnly = std::all_of(seen.begin(), seen.end(),
                             [&](const QByteArray& t) { return text.startsWith(t); });
    return text;
}

TEST(ShellLineEnd, EverySplitOfAnArrivalGivesTheSameText)
{
    for (const Row& r : rows) {
        for (qsizetype at = 0; at <= r.in.size(); ++at) {
            ShellConsole shell;
            bool appendOnly = false;
            // An empty arrival between the two parts changes nothing either.
            EXPECT_EQ(decoded(shell, {r.in.left(at), QByteArray(), r.in.mid(at)}, appendOnly),
                      r.out)
                << r.in.toHex().constData() << " split at " << at;
            EXPECT_TRUE(appendOnly);
        }
        QList<QByteArray> bytes;
        for (char c : r.in)
            bytes << QByteArray(1, c);
        ShellConsole shell;
        bool appendOnly = false;
        EXPECT_EQ(decoded(shell, bytes, appendOnly), r.out) << r.in.toHex().constData();
        EXPECT_TRUE(appendOnly);
    }
}

TEST(ShellLineEnd, OnlyTheLastCrOfARunIsHeldAndTheFlushGivesItBack)
{
    ShellConsole shell;
    QByteArray text;
    shell.decode("x\r\r", text);
    EXPECT_EQ(text, "x\r");
    shell.flush(text);
    EXPECT_EQ(text, "x\r\r");
    // A flush with nothing held adds nothing, and the next reply starts afresh.
    shell.flush(text);
    EXPECT_EQ(text, "x\r\r");
    text.clear();
    shell.decode("\n", text);
    EXPECT_EQ(text, "\n");
}

TEST(ShellLineEnd, AResetForgetsWhatWasHeld)
{
    ShellConsole shell;
    QByteArray text;
    shell.decode("x\r\r", text);
    shell.reset();
    text.clear();
    shell.decode("y", text);
    shell.flush(text);
    EXPECT_EQ(text, "y");
}

} // namespace
