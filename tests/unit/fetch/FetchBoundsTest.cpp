// The bounds of a reply over both links: too many bytes or too long a stream ends the fetch with
// its own texts, the log file untouched; the clock is the test's.
#include "FetchFixture.h"

#include "fetch/StatusTexts.h"

namespace {

constexpr qsizetype smallBound = qsizetype(1) << 20;

// The effects with the trace's line breaks left out: where a line's CR LF goes depends on the
// line before it, which differs from state to state.
QStringList withoutLineBreaks(QStringList effects)
{
    for (QString& e : effects) {
        if (e.startsWith("trace:"))
            e.remove(QStringLiteral("\r\n"));
    }
    return effects;
}

// The end at a bound: the bound's line, the close, then its status text and line.
QStringList endedAtBound(const QString& boundLine, const char* statusText)
{
    return withoutLineBreaks(QStringList{"timer:stop", "trace:" + boundLine, "trace-repaint"}
                             << closed() << status(statusText) << traced(statusText));
}

const QString sizeLine = QStringLiteral("受信データが上限の1MiBを超えたため切断します");

struct BoundRig : FetchRig {
    explicit BoundRig(bool overSsh)
    {
        fetch.setMaxReplyBytesForTest(smallBound);
        if (overSsh) {
            window.addressText = QStringLiteral("ssh://admin@192.0.2.1");
            socket.sshLink = true;
        }
    }
    // Over SSH the conversation starts at the prompt: the states from WaitPrompt1 on.
    void reach(FetchStateValue state)
    {
        if (!socket.sshLink)
            return toState(state);
        fetch.start();
        socket.accept();
        const QByteArray replies[] = {Router::loggedIn, Router::prompt, Router::prompt};
        for (quint8 s = quint8(State::WaitPrompt2); s <= quint8(state); ++s)
            socket.arrive(replies[s - quint8(State::WaitPrompt2)]);
        EXPECT_EQ(fetch.FetchState(), state);
        take();
    }
};

TEST(FetchBounds, AReplyTooLargeEndsTheFetchInEveryStateOverBothLinks)
{
    const struct {
        bool overSsh;
        FetchStateValue state;
    } cases[] = {
        {false, State::Negotiating}, {false, State::WaitPassword}, {false, State::WaitPrompt1},
        {false, State::WaitPrompt2}, {false, State::WaitPrompt3},  {false, State::ReceivingLog},
        {true, State::WaitPrompt1},  {true, State::WaitPrompt2},   {true, State::ReceivingLog},
    };
    for (const auto& c : cases) {
        BoundRig rig(c.overSsh);
        rig.reach(c.state);
        // Within the bound the reply goes on; one byte more ends it.
        rig.socket.arrive(QByteArray(smallBound, 'x'));
        EXPECT_EQ(rig.fetch.FetchState(), c.state);
        rig.take();
        rig.socket.arrive("y");
        const QStringList effects = rig.take();
        EXPECT_EQ(effects.mid(0, 3), arm(500));
        EXPECT_EQ(withoutLineBreaks(effects.mid(3)), endedAtBound(sizeLine, Texts::replyTooLarge))
            << c.overSsh << ' ' << c.state;
        EXPECT_EQ(rig.fetch.FetchState(), State::Idle);
        EXPECT_TRUE(rig.fetch.RecvStr().isEmpty());
        EXPECT_TRUE(rig.logFile.merged.isEmpty());
        EXPECT_TRUE(rig.window.buttonEnabled);
    }
}

// What the reply's bound counts is what came, not what RecvStr keeps of it: a storm of telnet
// commands, which the filter takes out, ends the fetch as well.
TEST(FetchBounds, TelnetCommandsCountTowardsTheBound)
{
    BoundRig rig(false);
    rig.reach(State::WaitPrompt2);
    QByteArray nops;
    for (qsizetype i = 0; i < smallBound / 2; ++i)
        nops += QByteArray::fromHex("FFF1");
    rig.socket.arrive(nops);
    EXPECT_TRUE(rig.fetch.RecvStr().isEmpty());
    EXPECT_EQ(rig.fetch.FetchState(), State::WaitPrompt2);
    rig.take();
    rig.socket.arrive(QByteArray::fromHex("FFF1"));
    EXPECT_EQ(withoutLineBreaks(rig.take().mid(3)), endedAtBound(sizeLine, Texts::replyTooLarge));
    EXPECT_EQ(rig.fetch.FetchState(), State::Idle);
}

TEST(FetchBounds, ALogStreamingForTooLongEndsTheFetchOverBothLinks)
{
    for (bool overSsh : {false, true}) {
        BoundRig rig(overSsh);
        rig.fetch.setMaxReplyBytesForTest(Fetch::maxReplyBytes);
        rig.reach(State::ReceivingLog);
        const qint64 limit = Fetch::replyTimeLimitMs(3000, 500);
        // Every arrival comes within TimeOut2 of the one before: only the clock ends it.
        rig.clock.now += limit;
        rig.socket.arrive("2026/12/20 03:10:00: still coming\r\n");
        EXPECT_EQ(rig.fetch.FetchState(), State::ReceivingLog);
        rig.take();
        rig.clock.now += 1;
        rig.socket.arrive("2026/12/20 03:10:01: and more\r\n");
        const QString line =
            QStringLiteral("受信時間が上限の%1秒を超えたため切断します").arg(limit / 1000);
        EXPECT_EQ(withoutLineBreaks(rig.take().mid(3)), endedAtBound(line, Texts::replyTooLong))
            << overSsh;
        EXPECT_EQ(rig.fetch.FetchState(), State::Idle);
        EXPECT_TRUE(rig.logFile.merged.isEmpty());
    }
}

TEST_F(FetchTest, EveryReplyHasATimeOfItsOwn)
{
    toState(State::WaitPrompt1);
    const qint64 limit = Fetch::replyTimeLimitMs(3000, 500);
    clock.now += limit;
    socket.arrive(Router::loggedIn);
    EXPECT_EQ(fetch.FetchState(), State::WaitPrompt2);
    clock.now += limit;
    socket.arrive(Router::prompt);
    EXPECT_EQ(fetch.FetchState(), State::WaitPrompt3);
}

TEST(FetchBounds, TheTimeBoundFollowsTheWaits)
{
    const struct {
        qint32 timeOut1, timeOut2;
        qint64 limitMs;
    } cases[] = {
        {3000, 500, 630000},                           // the default waits: 10.5 minutes
        {1, 1, 600000},                                // never less than 10 minutes
        {10000, 2000, 2500000},                        // slower routers get longer
        {3600000, 3600000, 36000000LL + 4320000000LL}, // beyond 32 bits
    };
    for (const auto& c : cases)
        EXPECT_EQ(Fetch::replyTimeLimitMs(c.timeOut1, c.timeOut2), c.limitMs) << c.timeOut1;
}

} // namespace
