// The telnet filter as golden byte tables: what comes in, the text and the commands that come
// out, whole and cut at every place; and the refusal of the requests among them.
#include "link/TelnetFilter.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

struct FilterCase {
    const char* in;       // hex
    const char* text;     // hex
    const char* commands; // hex, one command per word
    const char* pending;  // hex: the unfinished sequence held back
};

const FilterCase filterCases[] = {
    {"414243", "414243", "", ""},
    {"", "", "", ""},
    {"41FFFB0142", "4142", "FFFB01", ""},
    {"FFFD18FFFD20FFFE01FFFC03", "", "FFFD18 FFFD20 FFFE01 FFFC03", ""},
    // IAC IAC is the data byte 255.
    {"41FFFF42", "41FF42", "", ""},
    {"FFFFFFFB01", "FF", "FFFB01", ""},
    // Subnegotiations, their own IAC IAC, and one left without IAC SE.
    {"FFFA1801FFF0", "", "FFFA1801FFF0", ""},
    {"FFFA18FFFF01FFF043", "43", "FFFA18FFFF01FFF0", ""},
    {"FFFA1801FFFD1842", "42", "FFFA1801 FFFD18", ""},
    {"FFFAFFF0", "", "FFFAFFF0", ""},
    // Two-byte commands: NOP, GA, a stray SE, AYT.
    {"FFF141FFF9FFF0FFF6", "41", "FFF1 FFF9 FFF0 FFF6", ""},
    // An option byte 255 is an option, not a new IAC.
    {"FFFBFF41", "41", "FFFBFF", ""},
    // NUL is text like any other byte, and an option like any other.
    {"0DFFFD0000", "0D00", "FFFD00", ""},
    // Unfinished at the end: held back, not text.
    {"41FF", "41", "", "FF"},
    {"41FFFD", "41", "", "FFFD"},
    {"41FFFA1801FF", "41", "", "FFFA1801FF"},
    {"0D0A50617373776F72643A20FFFB01", "0D0A50617373776F72643A20", "FFFB01", ""},
};

QByteArray hex(const char* h)
{
    return QByteArray::fromHex(h);
}

QStringList commandsOf(const QList<TelnetCommand>& commands)
{
    QStringList words;
    for (const TelnetCommand& c : commands)
        words << QString::fromLatin1(c.bytes.toHex().toUpper());
    return words;
}

QStringList words(const char* hexWords)
{
    return QString::fromLatin1(hexWords).split(' ', Qt::SkipEmptyParts);
}

TEST(TelnetFilter, TakesTheCommandsOutOfTheText)
{
    for (const FilterCase& c : filterCases) {
        TelnetFilter filter;
        const TelnetFilterOutput out = filter.feed(hex(c.in));
        EXPECT_EQ(out.text.toHex().toUpper(), QByteArray(c.text)) << c.in;
        EXPECT_EQ(commandsOf(out.commands), words(c.commands)) << c.in;
        EXPECT_EQ(filter.pending().toHex().toUpper(), QByteArray(c.pending)) << c.in;
    }
}

// A sequence cut between two arrivals is one sequence, wherever the cut falls.
TEST(TelnetFilter, ACutAnywhereGivesTheSameResult)
{
    for (const FilterCase& c : filterCases) {
        const QByteArray in = hex(c.in);
        for (qsizetype k = 0; k <= in.size(); ++k) {
            TelnetFilter filter;
            TelnetFilterOutput first = filter.feed(in.left(k));
            const TelnetFilterOutput second = filter.feed(in.mid(k));
            first.text += second.text;
            first.commands += second.commands;
            EXPECT_EQ(first.text.toHex().toUpper(), QByteArray(c.text)) << c.in << " cut " << k;
            EXPECT_EQ(commandsOf(first.commands), words(c.commands)) << c.in << " cut " << k;
        }
    }
}

TEST(TelnetFilter, KnowsEachCommandAndItsOption)
{
    TelnetFilter filter;
    const TelnetFilterOutput out = filter.feed(hex("FFFB01FFFE18FFFA1F0050FFF0FFF1"));
    ASSERT_EQ(out.commands.size(), 4);
    const std::pair<int, int> expected[] = {{251, 1}, {254, 24}, {250, 31}, {241, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(out.commands[i].command, expected[i].first) << i;
        EXPECT_EQ(out.commands[i].option, expected[i].second) << i;
    }
}

TEST(TelnetFilter, AnEndlessSubnegotiationIsGivenUp)
{
    TelnetFilter filter;
    const QByteArray in = hex("FFFA18") + QByteArray(TelnetFilter::longestSubnegotiation, 'x');
    const TelnetFilterOutput out = filter.feed(in);
    ASSERT_EQ(out.commands.size(), 1);
    EXPECT_EQ(out.commands[0].bytes.size(), TelnetFilter::longestSubnegotiation);
    EXPECT_EQ(out.text, QByteArray(3, 'x'));
}

TEST(TelnetFilter, ResetForgetsAnUnfinishedSequence)
{
    TelnetFilter filter;
    filter.feed(hex("41FFFD"));
    filter.reset();
    EXPECT_TRUE(filter.pending().isEmpty());
    EXPECT_EQ(filter.feed(hex("1842")).text, hex("1842"));
}

TEST(RefusalOf, RefusesEveryRequestAndAnswersNoAcknowledgement)
{
    const std::pair<const char*, const char*> cases[] = {
        {"FFFB01", "FFFE01"},
        {"FFFD18", "FFFC18"},
        {"FFFB01FFFD18FFFB03", "FFFE01FFFC18FFFE03"},
        {"FFFBFF", "FFFEFF"},
        {"FFFD00", "FFFC00"},
        // WONT and DONT acknowledge; subnegotiations and two-byte commands ask nothing.
        {"FFFC01FFFE18", ""},
        {"FFFA1801FFF0FFF1FFF9", ""},
        {"FFFC01FFFB01FFFE18", "FFFE01"},
    };
    for (auto [in, reply] : cases) {
        TelnetFilter filter;
        EXPECT_EQ(refusalOf(filter.feed(hex(in)).commands).toHex().toUpper(), QByteArray(reply))
            << in;
    }
}

} // namespace
