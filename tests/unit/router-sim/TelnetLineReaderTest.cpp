// Golden byte tables for the simulator's reading of what a client sends.
#include "tools/router-sim/TelnetLineReader.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    QByteArray input; // hex
    QList<QByteArray> lines;
    QList<QByteArray> commands; // hex
};

class TelnetLineReaderTable : public ::testing::TestWithParam<Case> {};

QList<QByteArray> hex(const QList<QByteArray>& list)
{
    QList<QByteArray> out;
    for (const QByteArray& item : list)
        out << item.toHex();
    return out;
}

// Fed whole, and fed one byte at a time: a line or a command may straddle any two reads.
TEST_P(TelnetLineReaderTable, WholeAndByteByByte)
{
    const Case& c = GetParam();
    const QByteArray input = QByteArray::fromHex(c.input);

    TelnetLineReader whole;
    const TelnetInput once = whole.feed(input);
    EXPECT_EQ(once.lines, c.lines);
    EXPECT_EQ(hex(once.commands), c.commands);

    TelnetLineReader bytewise;
    TelnetInput sum;
    for (char byte : input) {
        const TelnetInput part = bytewise.feed(QByteArray(1, byte));
        sum.lines += part.lines;
        sum.commands += part.commands;
    }
    EXPECT_EQ(sum.lines, c.lines);
    EXPECT_EQ(hex(sum.commands), c.commands);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TelnetLineReaderTable,
    ::testing::Values(
        Case{"OptionReplyOfTheProgram",
             "fffc18fffc20fffc23fffc27fffe01fffe03",
             {},
             {"fffc18", "fffc20", "fffc23", "fffc27", "fffe01", "fffe03"}},
        Case{"TerminalTypeSubnegotiation", "fffa1800414e5349fff0", {}, {"fffa1800414e5349fff0"}},
        Case{"IacIacInsideSubnegotiation", "fffa18ffff00fff0", {}, {"fffa18ffff00fff0"}},
        Case{"LineEndsCrCrLfCrNulLf", "610d620d0a630d00640a", {"a", "b", "c", "d"}, {}},
        Case{"EmptyPassword", "0d", {""}, {}},
        // The program's lines: CR NUL is one line end, as CR LF is; a lone CR ends one at once.
        Case{"TheProgramsLinesInCrNul",
             "7365637265740d0073686f77206c6f670d00",
             {"secret", "show log"},
             {}},
        Case{"EmptyPasswordInCrNul", "0d00", {""}, {}},
        Case{"ALoneCrAtTheEndEndsTheLine", "7061730d", {"pas"}, {}},
        Case{"ALoneCrBeforeTextEndsTheLine", "610d620d00", {"a", "b"}, {}},
        Case{"CrNulThenTelnetCommand", "610d00fffc18", {"a"}, {"fffc18"}},
        Case{"OptionReplyThenPassword", "fffc187365637265740d", {"secret"}, {"fffc18"}},
        Case{"CommandInsideALine", "7368fff16f77206c6f670d", {"show log"}, {"fff1"}},
        Case{"IacIacIsTheByte255",
             "41ffff420d",
             {QByteArray("A\xff"
                         "B")},
             {}},
        Case{"OptionByte255", "fffcfffffe05", {}, {"fffcff", "fffe05"}},
        Case{"UnfinishedLineStaysPending", "7061737377", {}, {}},
        Case{"NulOutsideALineEndIsDropped", "61006200620d", {"abb"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TelnetLineReader, KeepsThePendingLine)
{
    TelnetLineReader reader;
    EXPECT_TRUE(reader.feed("console li").lines.isEmpty());
    EXPECT_EQ(reader.pendingLine(), "console li");
    EXPECT_EQ(reader.feed("nes infinity\r").lines, QList<QByteArray>{"console lines infinity"});
    EXPECT_EQ(reader.pendingLine(), "");
}

} // namespace
