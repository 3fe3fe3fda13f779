// Telnet after the option reply: the text that came with the requests, requests in later rounds
// refused at once, acknowledgements left alone, and commands kept out of RecvStr.
#include "FetchFixture.h"

namespace {

const QByteArray passwordPartText = "Password: ";

// The refusal of later requests, traced as the first reply is.
QStringList refused(const QByteArray& requests, const QByteArray& reply)
{
    return QStringList{traced("\r\n受信文字列:"), hexOf(requests)} << replyTraced(reply);
}

QStringList passwordSent(const QByteArray& received)
{
    return QStringList{"timer:stop", traced("\r\n" + passwordPartText)}
           << dump(received) << status("パスワードプロンプト受信")
           << traced("\r\nパスワードプロンプト受信") << sentEvent(wireLine("secret")) << arm(3000);
}

// A router that prompts together with its option requests is answered at the option reply.
TEST_F(FetchTest, APromptThatCameWithTheRequestsIsAnsweredAtOnce)
{
    toState(State::Negotiating);
    const QByteArray text = "\r\nPassword: ";
    socket.arrive(Router::options + text);
    take();
    timer.fire();
    QStringList expected = optionReplySent(Router::options + text, Router::optionReply);
    expected << arm(3000) << status("接続中") << passwordSent(text);
    EXPECT_EQ(take(), expected);
    EXPECT_EQ(fetch.FetchState(), State::WaitPrompt1);
}

// The text between and after the requests is kept without them; NULs were traced in state 1.
TEST_F(FetchTest, TheTextOfStateOneIsKeptWithoutCommandsAndNuls)
{
    toState(State::Negotiating);
    socket.arrive(QByteArray::fromHex("FFFD18") + QByteArray("\r\0\nPass", 7));
    socket.arrive(QByteArray::fromHex("FFFB01") + "word");
    timer.fire();
    EXPECT_EQ(fetch.FetchState(), State::WaitPassword);
    EXPECT_EQ(fetch.RecvStr(), QByteArray("\r\nPassword"));
    EXPECT_EQ(fetch.NegoStr(), QByteArray::fromHex("FFFC18FFFE01"));
    take();
    socket.arrive(": ");
    EXPECT_EQ(fetch.FetchState(), State::WaitPrompt1);
}

struct LaterCase {
    FetchStateValue state;
    QByteArray arrival;
    QByteArray requests; // the commands among the arrival
    QByteArray reply;    // empty: nothing sent, nothing traced
    QByteArray recvStr;  // what RecvStr holds afterwards
};

// In every state after the first, each WILL is refused with DONT and each DO with WONT at once;
// WONT, DONT, subnegotiations and other commands are only taken out.
TEST_F(FetchTest, LaterRequestsAreRefusedAtOnceInEveryState)
{
    const QByteArray will = QByteArray::fromHex("FFFB01");
    const QByteArray doTtype = QByteArray::fromHex("FFFD18");
    const LaterCase cases[] = {
        {State::WaitPassword, will + "\r\nPass", will, QByteArray::fromHex("FFFE01"), "\r\nPass"},
        {State::WaitPassword, "\r\n" + doTtype + will + "x", doTtype + will,
         QByteArray::fromHex("FFFC18FFFE01"), "\r\nx"},
        {State::WaitPrompt1, QByteArray::fromHex("FFFC01FFFE18") + "Hi", {}, {}, "Hi"},
        {State::WaitPrompt2, QByteArray::fromHex("FFFA1801FFF0FFF1") + "a", {}, {}, "a"},
        {State::WaitPrompt3, "a" + QByteArray::fromHex("FFFF") + "b" + doTtype, doTtype,
         QByteArray::fromHex("FFFC18"),
         "a\xFF"
         "b"},
        {State::ReceivingLog, "2026/12/20 03:10:00: a" + will, will, QByteArray::fromHex("FFFE01"),
         "2026/12/20 03:10:00: a"},
    };
    for (const LaterCase& c : cases) {
        FetchRig rig;
        rig.toState(c.state);
        rig.socket.arrive(c.arrival);
        const QStringList effects = rig.take();
        EXPECT_EQ(effects.mid(0, 3), arm(500)) << c.state;
        if (c.reply.isEmpty()) {
            EXPECT_EQ(effects.filter("send:"), QStringList()) << c.state;
            EXPECT_EQ(effects.filter("受信文字列").size(), 0) << c.state;
        } else {
            EXPECT_EQ(effects.mid(3, 8), refused(c.requests, c.reply)) << c.state;
        }
        EXPECT_EQ(rig.fetch.RecvStr(), c.recvStr) << c.state;
        EXPECT_EQ(rig.fetch.FetchState(), c.state) << c.state;
    }
}

// A request cut between two arrivals, or between the end of state 1 and state 2, is one.
TEST_F(FetchTest, ARequestCutBetweenArrivalsIsRefusedOnce)
{
    toState(State::WaitPassword);
    socket.arrive(QByteArray::fromHex("FF"));
    EXPECT_EQ(take(), arm(500) << status("接続中"));
    socket.arrive(QByteArray::fromHex("FD18"));
    EXPECT_EQ(take(),
              arm(500) << refused(QByteArray::fromHex("FFFD18"), QByteArray::fromHex("FFFC18"))
                       << status("接続中"));
    EXPECT_TRUE(fetch.RecvStr().isEmpty());

    FetchRig rig;
    rig.toState(State::Negotiating);
    rig.socket.arrive(Router::options + QByteArray::fromHex("FFFB"));
    rig.timer.fire();
    EXPECT_EQ(rig.fetch.FetchState(), State::WaitPassword);
    rig.take();
    rig.socket.arrive(QByteArray::fromHex("03") + "\r\nPassword: ");
    const QStringList effects = rig.take();
    EXPECT_EQ(effects.filter("send:"), QStringList({sentEvent(QByteArray::fromHex("FFFE03")),
                                                    sentEvent(wireLine("secret"))}));
}

// Commands inside the prompt or the log do not hide the prompt and never reach the file.
TEST_F(FetchTest, CommandsInTheLogAreLeftOutOfTheMerge)
{
    toState(State::ReceivingLog);
    const QByteArray line = "2026/12/20 03:10:00: a\r\n";
    socket.arrive(line.left(5) + QByteArray::fromHex("FFF1") + line.mid(5) + "\r\n" +
                  QByteArray::fromHex("FFF9") + "> ");
    EXPECT_EQ(fetch.FetchState(), State::Idle);
    EXPECT_EQ(logFile.merged, QList<QByteArray>({line + Router::prompt}));
}

} // namespace
