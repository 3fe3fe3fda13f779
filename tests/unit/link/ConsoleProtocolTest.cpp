// The two consoles side by side: where the conversation starts, what of the bytes is text, what
// is answered, how a line ends.
#include "link/LinkApi.h"
#include "link/ShellConsole.h"
#include "link/TelnetConsole.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

const QByteArray crNul("\r\0", 2);

TEST(ConsoleProtocol, TelnetStartsAtTheNegotiationAndTheShellAtThePrompt)
{
    EXPECT_EQ(TelnetConsole().start(), ConsoleStart::Negotiation);
    EXPECT_EQ(ShellConsole().start(), ConsoleStart::CommandPrompt);
    EXPECT_TRUE(TelnetConsole().dropsNul());
    EXPECT_FALSE(ShellConsole().dropsNul());
    EXPECT_EQ(TelnetConsole().silentEndText(), nullptr);
    EXPECT_NE(ShellConsole().silentEndText(), nullptr);
}

TEST(ConsoleProtocol, EachEndsALineItsOwnWayWithinTheSameLimit)
{
    const QByteArray longest(254, 'p');
    const struct {
        QByteArray text, telnet, shell;
    } rows[] = {
        {"show log", "show log" + crNul, "show log\r"},
        {"", crNul, "\r"},
        {longest, longest + crNul, longest + '\r'},
        {longest + 'p', {}, {}}, // over the limit: nothing at all
    };
    for (const auto& r : rows) {
        EXPECT_EQ(TelnetConsole().line(r.text), r.telnet) << r.text.size();
        EXPECT_EQ(ShellConsole().line(r.text), r.shell) << r.text.size();
    }
}

TEST(ConsoleProtocol, ATelnetRequestIsTakenOutAndAnsweredAShellsBytesAreText)
{
    const QByteArray arrival = "a" + QByteArray::fromHex("FFFF") + "b" +
                               QByteArray::fromHex("FFFB01") + "c" + QByteArray("\0", 1);
    TelnetConsole telnet;
    QByteArray text;
    const ConsoleAnswer answer = telnet.decode(arrival, text);
    EXPECT_EQ(text, QByteArray("a\xFF"
                               "bc\0",
                               5));
    EXPECT_EQ(answer.requests, QByteArray::fromHex("FFFB01"));
    EXPECT_EQ(answer.reply, QByteArray::fromHex("FFFE01"));

    ShellConsole shell;
    QByteArray shellText;
    const ConsoleAnswer none = shell.decode(arrival, shellText);
    EXPECT_EQ(shellText, arrival);
    EXPECT_TRUE(none.reply.isEmpty());
    EXPECT_TRUE(none.requests.isEmpty());
}

TEST(ConsoleProtocol, TelnetAnswersItsNegotiationFromTheBytesAsTheyCame)
{
    TelnetConsole telnet;
    telnet.collectNegotiation(QByteArray::fromHex("FFFD00FFFB")); // the option in the next piece
    telnet.collectNegotiation(QByteArray::fromHex("01") + "\r\nPass");
    EXPECT_EQ(telnet.takeNegotiationReply(), QByteArray::fromHex("FFFC00FFFE01"));
    EXPECT_EQ(telnet.takeNegotiationText(), QByteArray("\r\nPass"));
    // Taken once: the next fetch's reply answers its own requests only.
    EXPECT_TRUE(telnet.takeNegotiationReply().isEmpty());
    ShellConsole shell;
    shell.collectNegotiation(QByteArray::fromHex("FFFD18"));
    EXPECT_TRUE(shell.takeNegotiationReply().isEmpty());
}

TEST(ConsoleProtocol, ARefusalRaisedWithoutAViewCarriesTheStatusTextAndTheLibrarysWords)
{
    EXPECT_EQ(ShellConsole::messageOf(LoginRefusal::LoginRefused, {}),
              QStringLiteral("SSH認証に失敗しました"));
    EXPECT_EQ(ShellConsole::messageOf(LoginRefusal::HostKeyUnchecked, QStringLiteral("denied")),
              QStringLiteral("ホスト鍵を確認できません: denied"));
}

} // namespace
