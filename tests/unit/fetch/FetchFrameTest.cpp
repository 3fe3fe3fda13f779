// The frame of a fetch: its start, the common steps, the option negotiation, the other socket
// notifications and the wait, each checked as the exact sequence of its effects.
#include "FetchFixture.h"

#include <QRegularExpression>

namespace {

// The form a timeout takes when the trace is empty or ends with a line end: text first, CR LF
// after. Once a good fetch has changed state the trace ends in mid-line, and the same text then
// comes with CR LF in front, as expiryStart in the fixture expects.
const QString timeout = QStringLiteral("trace:タイムアウト\r\n");

// The bytes that arrive in Idle leave RecvStr filled and the wait running, so the start has
// something to reset. RecvStr is emptied, while LastRecvStr keeps the last arrival until the next
// one replaces it. Opening comes last because a link may report its end from inside open(), when
// the button, trace and wait must already be set.
TEST_F(FetchTest, StartResetsArmsAndOpens)
{
    trace.TraceLine("old");
    socket.arrive("left over");
    take();
    fetch.start();
    EXPECT_EQ(take(), QStringList({"button:off", "trace-clear", "address:127.0.0.1",
                                   "timer:interval=3000", "timer:start",
                                   status("telnetネゴシエーション開始"), "port:23", "open"}));
    EXPECT_EQ(fetch.FetchState(), State::Negotiating);
    EXPECT_TRUE(fetch.RecvStr().isEmpty());
    EXPECT_EQ(fetch.LastRecvStr(), QByteArray("left over"));
    EXPECT_TRUE(trace.text().isEmpty());
}

// The fake link calls onDisconnect inside open() and then throws, so the fetch is back in Idle
// with the button on before the exception reaches the caller. The wait was armed before the open
// and nothing stops it; its expiry in Idle just traces the count and stops the timer.
TEST_F(FetchTest, AnOpenThatFailsAtOnceEndsTheStartAndTheWaitRunsOn)
{
    socket.openFails = true;
    window.addressText.clear();
    EXPECT_THROW(fetch.start(), Failure);
    const QStringList effects = take();
    EXPECT_EQ(effects.value(2), "address:");
    // The first six effects are the usual start up to its status text, so index 6 is the port.
    EXPECT_EQ(effects.mid(6), QStringList({"port:23", "open", traced("終了のため切断しました\r\n"),
                                           "trace-repaint", status("終了しました"), "button:on"}));
    EXPECT_EQ(fetch.FetchState(), State::Idle);
    EXPECT_TRUE(timer.enabled());
    timer.fire();
    EXPECT_EQ(take(), QStringList({timeout, "timer:stop", traced("受信バイト数: 0\r\n")}));
}

// No timer effect appears in the list: the countdown armed by the start goes on through the
// connection and still covers the wait for the first data.
TEST_F(FetchTest, ConnectedTracesAndLeavesTheWait)
{
    fetch.start();
    take();
    socket.accept();
    EXPECT_EQ(take(), QStringList({traced("正常接続\r\n"), "trace-repaint", status("正常接続")}));
    EXPECT_EQ(fetch.FetchState(), State::Negotiating);
}

// An empty read restarts the wait like any other. It replaces LastRecvStr but adds nothing to
// RecvStr, which therefore holds the requests after both passes.
TEST_F(FetchTest, DataInStateOneRestartsTheWaitAndIsNotAnswered)
{
    toState(State::Negotiating);
    for (const QByteArray& bytes : {Router::options, QByteArray()}) {
        socket.arrive(bytes);
        EXPECT_EQ(take(), arm(500) << status("telnetネゴシエーション中"));
        EXPECT_EQ(fetch.LastRecvStr(), bytes);
        EXPECT_EQ(fetch.RecvStr(), Router::options);
    }
}

// Each removed NUL gets its own trace line and repaint, hence two pairs here. The expiry counts
// what RecvStr kept: of the 4 bytes that came, 2 are reported.
TEST_F(FetchTest, NulBytesAreRemovedAsTheyArrive)
{
    toState(State::Negotiating);
    socket.arrive(QByteArray("A\0B\0", 4));
    const QString nul = traced("Null削除\r\n");
    EXPECT_EQ(take(), arm(500) << nul << "trace-repaint" << nul << "trace-repaint"
                               << status("telnetネゴシエーション中"));
    EXPECT_EQ(fetch.RecvStr(), QByteArray("AB"));
    EXPECT_EQ(fetch.LastRecvStr(), QByteArray("A\0B\0", 4));
    timer.fire();
    EXPECT_EQ(take().mid(0, 3),
              QStringList({timeout, "timer:stop", traced("受信バイト数: 2\r\n")}));
}

// The requests come in two arrivals of 3 bytes, and one reply answers both, since the reply is
// made only when TimeOut2 passes without data. The next wait, for the password prompt, uses
// TimeOut1. RecvStr is emptied so that the next state does not read the requests again.
TEST_F(FetchTest, SilenceInStateOneSendsTheOptionReply)
{
    toState(State::Negotiating);
    socket.arrive(Router::options.left(3));
    socket.arrive(Router::options.mid(3));
    take();
    timer.fire();
    const QStringList expected = optionReplySent(Router::options, Router::optionReply);
    EXPECT_EQ(take(), expected + arm(3000));
    EXPECT_EQ(fetch.FetchState(), State::WaitPassword);
    EXPECT_EQ(fetch.NegoStr(), Router::optionReply);
    EXPECT_TRUE(fetch.RecvStr().isEmpty());
}

// A router that asks for BINARY first gets its answer: the reply reads the bytes as they came,
// while RecvStr, its NUL removal and the trace stay as they were.
TEST_F(FetchTest, OptionZeroFirstIsAnsweredAsOptionZero)
{
    toState(State::Negotiating);
    const QByteArray requests = QByteArray::fromHex("FFFD00FFFB00FFFD18");
    socket.arrive(requests);
    const QString nul = traced("Null削除\r\n");
    EXPECT_EQ(take(), arm(500) << nul << "trace-repaint" << nul << "trace-repaint"
                               << status("telnetネゴシエーション中"));
    // Without its two NULs the 9 bytes become the 7 bytes FF FD FF FB FF FD 18. A reply built from
    // these would take the FF after the first FD for the option number, which is why the expected
    // reply comes from the bytes as they arrived.
    const QByteArray withoutNuls = QByteArray::fromHex("FFFDFFFBFFFD18");
    EXPECT_EQ(fetch.RecvStr(), withoutNuls);
    timer.fire();
    // DO (FD) is refused with WONT (FC) and WILL (FB) with DONT (FE), each with the option number
    // it came with.
    const QByteArray reply = QByteArray::fromHex("FFFC00FFFE00FFFC18");
    EXPECT_EQ(take(), optionReplySent(withoutNuls, reply) << arm(3000));
    EXPECT_EQ(fetch.NegoStr(), reply);
    EXPECT_EQ(fetch.FetchState(), State::WaitPassword);
}

// An empty reply still moves the fetch on to WaitPassword, so a router that does not negotiate is
// not stuck in state 1. RecvStr is kept in this case, because the text may already hold the prompt
// that the next state looks for.
TEST_F(FetchTest, ATextWithoutRequestsGetsAnEmptyReplyAndNothingIsSent)
{
    toState(State::Negotiating);
    socket.arrive("ABC");
    take();
    timer.fire();
    const QStringList expected = {timeout,
                                  "timer:stop",
                                  traced("受信バイト数: 3\r\n"),
                                  traced("受信文字列:\r\n"),
                                  hexOf("ABC"),
                                  status("telnetネゴシエーション受信"),
                                  traced("\r\ntelnetネゴシエーション受信"),
                                  traced("\r\n"),
                                  traced("送信文字列:\r\n"),
                                  "trace-repaint"};
    // The text stays, and state 2 looks at it at once.
    EXPECT_EQ(take(), expected + arm(3000) << status("接続中"));
    EXPECT_EQ(fetch.FetchState(), State::WaitPassword);
    EXPECT_TRUE(fetch.NegoStr().isEmpty());
    EXPECT_EQ(fetch.RecvStr(), QByteArray("ABC"));
}

// The effects of an expiry in state 1 with nothing received, up to the close. What follows depends
// on the link: the fake calls onDisconnect from close() only if a connection is open.
QStringList noAnswer()
{
    return {timeout,
            "timer:stop",
            traced("受信バイト数: 0\r\n"),
            traced("受信文字列:\r\n"),
            status("応答無し-60秒お待ちください"),
            traced("応答無し-60秒お待ちください\r\n"),
            "trace-repaint",
            "close"};
}

// The disconnection inside the close is what brings the state back to Idle and the button back on;
// the expiry itself does neither.
TEST_F(FetchTest, NoDataOnAnAcceptedConnectionClosesIt)
{
    toState(State::Negotiating);
    timer.fire();
    EXPECT_EQ(take(), noAnswer() << traced("終了のため切断しました\r\n") << "trace-repaint"
                                 << status("終了しました") << "button:on");
    EXPECT_EQ(fetch.FetchState(), State::Idle);
    EXPECT_FALSE(timer.enabled());
}

// With no connection yet, the close brings no notification, so the state stays Negotiating and the
// button stays off with no wait running. The next arrival arms the wait again.
TEST_F(FetchTest, NoDataWhileTheAttemptIsPendingLeavesStateOne)
{
    fetch.start();
    take();
    timer.fire();
    EXPECT_EQ(take(), noAnswer());
    EXPECT_EQ(fetch.FetchState(), State::Negotiating);
    EXPECT_FALSE(timer.enabled());
    EXPECT_FALSE(window.buttonEnabled);
    // A late success goes on as usual once data arrives.
    socket.accept();
    socket.arrive(Router::options);
    // The first three effects belong to the connected notification.
    EXPECT_EQ(take().mid(3), arm(500) << status("telnetネゴシエーション中"));
}

// The first fetch leaves its own reply in NegoStr. The second must replace it, not add to it: for
// FF FB 01 it sends just FF FE 01.
TEST_F(FetchTest, ASecondFetchAnswersOnlyItsOwnRequests)
{
    toState(State::WaitPassword);
    socket.connected = false;
    socket.onDisconnect();
    fetch.start();
    socket.accept();
    socket.arrive(QByteArray::fromHex("FFFB01"));
    take();
    timer.fire();
    const QStringList sends = take().filter(QRegularExpression("^send:"));
    EXPECT_EQ(sends, QStringList({"send:FF FE 01"}));
    EXPECT_EQ(fetch.NegoStr(), QByteArray::fromHex("FFFE01"));
}

// In Idle an arrival is stored and arms TimeOut2, but no status text is set. The expiry traces the
// count without a dump of the bytes, and does not arm the wait again.
TEST_F(FetchTest, DataAndExpiryInStateZeroOnlyArmAndTrace)
{
    socket.arrive("x");
    EXPECT_EQ(take(), arm(500));
    EXPECT_EQ(fetch.FetchState(), State::Idle);
    timer.fire();
    EXPECT_EQ(take(), QStringList({timeout, "timer:stop", traced("受信バイト数: 1\r\n")}));
    EXPECT_FALSE(timer.enabled());
    EXPECT_EQ(fetch.RecvStr(), QByteArray("x"));
}

// The fields are changed between the steps of one fetch, and each arming must take the value of
// that moment: 1000 at the start, 200 at the first data, 3600000 after the option reply.
TEST_F(FetchTest, WaitLengthsAreReadAtEveryArming)
{
    window.t1 = 1000;
    fetch.start();
    EXPECT_TRUE(take().contains("timer:interval=1000"));
    window.t2 = 200;
    socket.accept();
    socket.arrive(Router::options);
    EXPECT_EQ(take().mid(3), arm(200) << status("telnetネゴシエーション中"));
    window.t1 = 3600000;
    timer.fire();
    take();
    EXPECT_EQ(timer.interval(), 3600000u);
}

// A field emptied or spoiled during a fetch cannot make a wait that never ends: the wait it
// last held stands.
TEST_F(FetchTest, AFieldSpoiledDuringAFetchKeepsItsLastWait)
{
    fetch.start();
    socket.accept();
    for (qint32 spoiled : {0, -1}) {
        window.t1 = spoiled;
        window.t2 = spoiled;
        socket.arrive("x");
        EXPECT_EQ(timer.interval(), 500u) << spoiled;
    }
    // The text without requests moves the fetch on to WaitPassword, whose wait reads the spoiled
    // TimeOut1 and falls back to 3000.
    timer.fire();
    EXPECT_EQ(timer.interval(), 3000u);
    EXPECT_TRUE(timer.enabled());
}

// The longest wait, ten times over, still fits the timer's 32 bits: ten hours.
TEST_F(FetchTest, TenTimesTheLongestWaitFitsIn32Bits)
{
    window.t1 = 3600000;
    toState(State::WaitPrompt1);
    // This reply leads to WaitPrompt2, whose wait is ten times TimeOut1: 3600000 * 10 = 36000000
    // ms.
    socket.arrive(Router::loggedIn);
    take();
    EXPECT_EQ(timer.interval(), 36000000u);
}

// 0 would never expire and a negative wait would last weeks: such a start does nothing but say
// which field and what it may hold, in the status field and the trace.
TEST_F(FetchTest, AStartWithAWaitThatCannotExpireIsRefused)
{
    const char* first = "受信開始待ち時間[ms]は1から3600000までの整数で指定してください";
    const char* second = "受信間隔待ち時間[ms]は1から3600000までの整数で指定してください";
    struct Case {
        qint32 t1, t2;
        const char* refusal; // null: the fetch starts
    };
    // Both ends of the range are tried from each side: 1 and 3600000 start, 0 and 3600001 do not.
    // With both fields wrong, the first one is named.
    const Case cases[] = {
        {0, 500, first},   {-5, 500, first},   {3600001, 500, first},
        {3000, 0, second}, {3000, -1, second}, {3000, 3600001, second},
        {0, 0, first},     {1, 1, nullptr},    {3600000, 3600000, nullptr},
    };
    for (const Case& c : cases) {
        FetchRig rig;
        rig.trace.TraceLine("old"); // the trace of the fetch before stays
        rig.take();
        rig.window.t1 = c.t1;
        rig.window.t2 = c.t2;
        rig.fetch.start();
        const QStringList effects = rig.take();
        if (!c.refusal) {
            EXPECT_EQ(rig.fetch.FetchState(), State::Negotiating) << c.t1 << ' ' << c.t2;
            continue;
        }
        // The whole list is compared, so a refused start must not touch the button, clear the
        // trace, arm the wait or open the link.
        EXPECT_EQ(effects, QStringList({status(c.refusal), traced(c.refusal) + "\r\n"}))
            << c.t1 << ' ' << c.t2;
        EXPECT_EQ(rig.fetch.FetchState(), State::Idle);
        EXPECT_FALSE(rig.timer.enabled());
        EXPECT_TRUE(rig.trace.text().startsWith("old\r\n"));
    }
}

// Setting the interval a running timer already has, and enabling it again, does not restart it. A
// fetch started soon after a disconnection therefore gets what is left of the old countdown. With
// 4000 in place of 3000 the interval changes, and that alone gives one fresh countdown.
TEST_F(FetchTest, AStartWithTheSameLengthKeepsTheRunningCountdown)
{
    toState(State::WaitPassword); // the wait runs with TimeOut1
    socket.connected = false;
    socket.onDisconnect();
    ASSERT_TRUE(timer.enabled());
    take();
    const int fresh = timer.freshCountdowns;
    fetch.start();
    const QStringList effects = take();
    EXPECT_EQ(effects.mid(3, 2), QStringList({"timer:interval=3000", "timer:start"}));
    EXPECT_FALSE(effects.contains("timer:stop"));
    EXPECT_EQ(timer.freshCountdowns, fresh);

    window.t1 = 4000;
    socket.connected = false;
    socket.onDisconnect();
    fetch.start();
    EXPECT_EQ(timer.freshCountdowns, fresh + 1);
}

// The disconnection stops no timer, so a wait armed by the ended fetch can still expire in Idle or
// run on into the next start.
TEST_F(FetchTest, DisconnectEndsTheFetchAndLeavesTheWait)
{
    toState(State::WaitPrompt1);
    socket.connected = false;
    socket.onDisconnect();
    EXPECT_EQ(take(), QStringList({traced("\r\n終了のため切断しました"), "trace-repaint",
                                   status("終了しました"), "button:on"}));
    EXPECT_EQ(fetch.FetchState(), State::Idle);
    EXPECT_TRUE(timer.enabled());
}

// Unlike a disconnection, an error stops the wait. It ends the fetch without calling close() on
// the link, and the code, which the handler could change through its argument, must come back as
// it was.
TEST_F(FetchTest, ErrorEndsTheFetchStopsTheWaitAndKeepsTheCode)
{
    toState(State::WaitPassword);
    int code = 10061;
    socket.onError(code);
    EXPECT_EQ(code, 10061);
    EXPECT_EQ(take(), QStringList({"timer:stop", traced("\r\nエラー発生"), "trace-repaint",
                                   status("エラーが発生しました"), "button:on"}));
    EXPECT_EQ(fetch.FetchState(), State::Idle);
}

} // namespace
