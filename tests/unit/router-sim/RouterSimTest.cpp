// The simulated console driven by a plain client: the conversation, every quirk, the log growth.
#include "SimClient.h"

#include "tools/router-sim/HostileBytes.h"
#include "tools/router-sim/LogGenerator.h"
#include "tools/router-sim/RouterSim.h"

#include <QDeadlineTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Drives a RouterSim with a SimClient in one process and compares, byte for byte, what the router
// wrote with what the client got. SetUp starts listening with a fixed three-line log; a test then
// changes options before its client connects, play() walks the client through reply, password and
// commands, and settle() waits for both sides to fall quiet so that exact comparisons hold.
// Deviations from the plain conversation are mostly rows of the Quirk table, each with an option
// setter, a number of steps and the complete expected text.
const QByteArray negotiationRequests = QByteArray::fromHex("fffd18fffd20fffd23fffd27fffb01fffb03");
const QByteArray negotiationReply = QByteArray::fromHex("fffc18fffc20fffc23fffc27fffe01fffe03");
const QByteArray commandPrompt("\r\n> ");
// Taken from the default options, so the expected texts follow the banner if it changes.
const QByteArray bannerText = RouterSimOptions().banner;
const QList<QByteArray> routerLog{"2026/12/01 10:00:00: PP[01] Connected",
                                  "2026/12/01 10:00:05: Logined from TELNET: 192.0.2.10",
                                  "2026/12/01 10:00:09: Logout from TELNET: 192.0.2.10"};
// The program's four lines, after its option reply, each ended as RFC 854 ends a bare CR.
const QByteArray crNulEnd("\r\0", 2);
const QList<QByteArray> sentLines{"secret" + crNulEnd, "console lines infinity" + crNulEnd,
                                  "console columns 200" + crNulEnd, "show log" + crNulEnd};

// The answer to "show log" without its closing prompt: a CR LF for the command line, then the
// first lines of routerLog. logText(0) is that CR LF alone, and more than 3 would index past the
// list.
QByteArray logText(int lines)
{
    QByteArray text = "\r\n";
    for (int i = 0; i < lines; ++i)
        text += routerLog.at(i) + "\r\n";
    return text;
}

// Holds one simulator and a record of both directions. pieces keeps each write of the router in
// order, which shows how a reply was cut; sentByClient is what settle() expects the router to have
// read.
class RouterSimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim.options().pauseMs = 0;
        sim.options().logLines = routerLog;
        QObject::connect(&sim, &RouterSim::pieceSent,
                         [this](const QByteArray& piece) { pieces << piece; });
        ASSERT_TRUE(sim.listen());
    }

    // Plays the program's side for `sends` steps: the option reply, then sentLines one by one,
    // each once the router has asked for it.
    void play(SimClient& client, int sends)
    {
        // With crNul the router puts a NUL after each CR, so its prompt has five bytes and the
        // usual one would never be found.
        const QByteArray prompt = sim.options().crNul ? QByteArray("\r\0\n> ", 5) : commandPrompt;
        for (int step = 0; step < sends; ++step) {
            // The password prompt is awaited without its blank, so that the passwordWithoutBlank
            // option works with the same steps.
            const QByteArray awaited = step == 0   ? negotiationRequests
                                       : step == 1 ? QByteArray("Password:")
                                                   : prompt;
            ASSERT_TRUE(client.waitFor(awaited)) << "step " << step;
            // Step 0 sends the option reply and step n sends sentLines[n - 1], so at most 5 steps
            // are possible. The fifth sends "show log" and returns without waiting for the log.
            sendLine(client, step == 0 ? negotiationReply : sentLines.at(step - 1));
        }
    }

    // Bytes sent past this helper are missing from sentByClient, and settle() would then wait in
    // vain.
    void sendLine(SimClient& client, const QByteArray& bytes)
    {
        client.send(bytes);
        sentByClient += bytes;
    }

    // Waits until the router has read everything sent, has nothing left to say, and the client
    // has got all of it.
    bool settle(SimClient& client)
    {
        // Compares whole byte strings, so it fits one session at a time and output short enough
        // for the router's record to hold it all. The disconnected state is accepted because a
        // closed client receives nothing further.
        return waitUntil([&] {
            return sim.receivedBytes() == sentByClient && !sim.outputPending() &&
                   (client.received().size() == sim.sentBytes().size() ||
                    client.socket().state() == QAbstractSocket::UnconnectedState);
        });
    }

    // Uses EXPECT since ASSERT cannot return from a function with a result. The last wait is for
    // the prompt that follows the log.
    QByteArray fullConversation(SimClient& client)
    {
        EXPECT_TRUE(client.connectTo(sim.port()));
        play(client, 5);
        EXPECT_TRUE(client.waitFor(commandPrompt));
        return client.received();
    }

    RouterSim sim;
    QList<QByteArray> pieces;
    QByteArray sentByClient;
};

TEST_F(RouterSimTest, NegotiatesInPiecesAndPromptsOnlyAfterTheOptionReply)
{
    // A real pause keeps the three parts of the negotiation apart in time.
    sim.options().pauseMs = 20;
    // A negative wait turns off the fallback prompt, so the silence checked below cannot end by
    // itself.
    sim.options().optionReplyWaitMs = -1;
    SimClient client;
    ASSERT_TRUE(client.connectTo(sim.port()));
    ASSERT_TRUE(client.waitFor(negotiationRequests));
    ASSERT_TRUE(settle(client));
    // Eighteen bytes of requests in three writes of six.
    EXPECT_EQ(pieces, (QList<QByteArray>{negotiationRequests.left(6), negotiationRequests.mid(6, 6),
                                         negotiationRequests.mid(12)}));
    EXPECT_EQ(sim.sentBytes(), negotiationRequests); // and nothing is waiting to go out

    sendLine(client, negotiationReply);
    ASSERT_TRUE(client.waitFor("Password: "));
    EXPECT_EQ(client.received(), negotiationRequests + "Password: ");
    EXPECT_EQ(sim.optionReply(), negotiationReply);
    // Eighteen bytes of reply split into six commands of three bytes; joined again they equal the
    // reply, so none was lost or reordered.
    EXPECT_EQ(sim.telnetCommands().size(), 6);
    EXPECT_EQ(sim.telnetCommands().join(), negotiationReply);
}

TEST_F(RouterSimTest, PromptsAnywayWhenTheOptionReplyNeverComes)
{
    // With a wait of 0 the router goes on to the prompt although the client sends nothing.
    sim.options().optionReplyWaitMs = 0;
    SimClient client;
    ASSERT_TRUE(client.connectTo(sim.port()));
    ASSERT_TRUE(client.waitFor(negotiationRequests + "Password: "));
    EXPECT_EQ(sim.optionReply(), "");
}

TEST_F(RouterSimTest, PromptsTogetherWithTheRequestsWhenAsked)
{
    sim.options().promptWithNegotiation = true;
    // One piece puts all the requests into a single write. The prompt follows as a write of its
    // own, without a reply in between.
    sim.options().negotiationPieces = 1;
    sim.options().optionReplyWaitMs = -1;
    SimClient client;
    ASSERT_TRUE(client.connectTo(sim.port()));
    ASSERT_TRUE(client.waitFor(negotiationRequests + "Password: "));
    ASSERT_TRUE(settle(client));
    EXPECT_EQ(pieces, (QList<QByteArray>{negotiationRequests, "Password: "}));
    EXPECT_EQ(sim.optionReply(), "");
}

// Each later round goes out only once every request of the round before has its answer.
TEST_F(RouterSimTest, LaterRoundsWaitForTheAnswers)
{
    // This round holds two requests, so the test can answer one and show that the next round is
    // still held back.
    const QByteArray round2 = QByteArray::fromHex("fffd1ffffb05");
    const QByteArray round3 = QByteArray::fromHex("fffd21");
    sim.options().laterNegotiation = {round2, round3};
    sim.options().optionReplyWaitMs = -1;
    SimClient client;
    ASSERT_TRUE(client.connectTo(sim.port()));
    ASSERT_TRUE(client.waitFor(negotiationRequests));
    sendLine(client, negotiationReply);
    ASSERT_TRUE(client.waitFor(round2));
    sendLine(client, QByteArray::fromHex("fffc1f"));
    // Once settled, the router has read the first answer and has nothing queued, so the missing
    // third round is a decision and not a delay.
    ASSERT_TRUE(settle(client));
    EXPECT_EQ(client.received(), negotiationRequests + round2);
    sendLine(client, QByteArray::fromHex("fffe05"));
    ASSERT_TRUE(client.waitFor(round3));
    sendLine(client, QByteArray::fromHex("fffc21"));
    ASSERT_TRUE(client.waitFor("Password: "));
    EXPECT_EQ(client.received(), negotiationRequests + round2 + round3 + "Password: ");
}

// The log falls silent in the middle of every second line.
TEST_F(RouterSimTest, PausesInsideTheLog)
{
    sim.options().logPauseMs = 30;
    sim.options().logPauseEvery = 2;
    // Six lines, to give two pauses: one inside the third line and one inside the fifth.
    sim.options().logLines = routerLog + routerLog;
    SimClient client;
    ASSERT_TRUE(client.connectTo(sim.port()));
    play(client, 5);
    ASSERT_TRUE(client.waitFor(routerLog.join("\r\n") + "\r\n" + routerLog.join("\r\n") + "\r\n" +
                               commandPrompt));
    const QByteArray third = routerLog[2] + "\r\n";
    // The fifth line is index 4 of the doubled log, which is index 1 of routerLog.
    const QByteArray fifth = routerLog[1] + "\r\n";
    // Matches one write exactly: two whole lines and the first half of the third. The CR LF that
    // answers the command is therefore a separate write before it.
    const qsizetype at = pieces.indexOf(routerLog[0] + "\r\n" + routerLog[1] + "\r\n" +
                                        third.left(third.size() / 2));
    ASSERT_GE(at, 0);
    // value() yields an empty array past the end, so a missing write fails the comparison instead
    // of stopping the program.
    EXPECT_EQ(pieces.value(at + 1),
              third.mid(third.size() / 2) + routerLog[0] + "\r\n" + fifth.left(fifth.size() / 2));
    EXPECT_EQ(pieces.value(at + 2), fifth.mid(fifth.size() / 2) + routerLog[2] + "\r\n");
}

TEST_F(RouterSimTest, AsksAgainAfterAWrongPasswordAndHangsUpAfterTheThird)
{
    SimClient client;
    ASSERT_TRUE(client.connectTo(sim.port()));
    play(client, 1);
    // Wrong by case, by a trailing blank and altogether: the password is compared exactly. The
    // line ends differ as well and must not count as part of it.
    for (const char* wrong : {"Secret\r", "secret \r\n", "x\r"}) {
        ASSERT_TRUE(client.waitFor("Password: "));
        sendLine(client, wrong);
    }
    ASSERT_TRUE(client.waitForDisconnect());
    // A repeated prompt starts with CR LF, the first does not, and the third failure gets no text
    // at all before the hang-up.
    EXPECT_EQ(client.received(),
              negotiationRequests + "Password: " + "\r\nPassword: " + "\r\nPassword: ");
    EXPECT_EQ(sim.receivedLines(), (QList<QByteArray>{"Secret", "secret ", "x"}));
}

TEST_F(RouterSimTest, WholeConversationGivesTheLogAndThePrompt)
{
    SimClient client;
    const QByteArray received = fullConversation(client);
    // Four prompts: one after the banner, one for each console command, which print nothing else,
    // and one after the log.
    EXPECT_EQ(received, negotiationRequests + "Password: " + bannerText + commandPrompt +
                            commandPrompt + commandPrompt + logText(3) + commandPrompt);
    // receivedBytes keeps the raw input with its NULs, while receivedLines holds the same input
    // with the line ends removed.
    EXPECT_EQ(sim.receivedBytes(), negotiationReply + sentLines.join());
    EXPECT_EQ(sim.receivedLines(), (QList<QByteArray>{"secret", "console lines infinity",
                                                      "console columns 200", "show log"}));
    EXPECT_EQ(sim.optionReply(), negotiationReply);

    client.socket().disconnectFromHost();
    // sessions() counts sessions that have ended; sessionsStarted() counts those begun.
    ASSERT_TRUE(waitUntil([&] { return sim.sessions() == 1; }));
    EXPECT_EQ(sim.sentBytes(), received); // the record outlives the session
}

// The console reads a line as an NVT does: CR NUL, CR LF and a lone CR each end it, so a client
// of any of the three kinds gets the same conversation.
TEST_F(RouterSimTest, EveryLineEndOfAnNvtEndsALine)
{
    // Three sessions run one after another on the same simulator. Each must show exactly its own
    // four lines, so receivedLines has to start afresh with each connection.
    const QByteArray ends[] = {QByteArray("\r", 1), QByteArray("\r\n", 2), crNulEnd};
    for (const QByteArray& end : ends) {
        SimClient client;
        ASSERT_TRUE(client.connectTo(sim.port()));
        ASSERT_TRUE(client.waitFor(negotiationRequests));
        client.send(negotiationReply);
        ASSERT_TRUE(client.waitFor("Password: "));
        client.send("secret" + end);
        for (const char* line : {"console lines infinity", "console columns 200", "show log"}) {
            ASSERT_TRUE(client.waitFor(commandPrompt));
            client.send(line + end);
        }
        ASSERT_TRUE(client.waitFor(logText(3) + commandPrompt)) << end.toHex().constData();
        EXPECT_EQ(sim.receivedLines(), (QList<QByteArray>{"secret", "console lines infinity",
                                                          "console columns 200", "show log"}))
            << end.toHex().constData();
        client.socket().disconnectFromHost();
    }
}

TEST_F(RouterSimTest, AnswersAnUnknownCommandWithAnError)
{
    SimClient client;
    ASSERT_TRUE(client.connectTo(sim.port()));
    play(client, 2);
    ASSERT_TRUE(client.waitFor(commandPrompt));
    // Ends in a lone CR, and the error text is followed by the usual prompt, so the session goes
    // on.
    sendLine(client, "show status\r");
    ASSERT_TRUE(client.waitFor("\r\nError: Invalid command name\r\n> "));
}

// One row of the table. The defaults let a row stop after expected when the router stays
// connected, needs no probe and may write pieces of any size.
struct Quirk {
    const char* name;
    std::function<void(RouterSimOptions&)> set;
    int sends;           // steps the client plays (0: it only connects)
    QByteArray expected; // everything the router says
    // When set, the router has to close the connection and the probe is skipped; otherwise the
    // client must still be connected at the end.
    bool hangsUp = false;
    QByteArray probe = {}; // sent at the end; a silent router must not answer it
    int maxPiece = 0;      // >0: no write larger than this
};

// Turns an expected text into what the crNul option sends. The negotiation bytes contain no CR, so
// a whole session can be passed through it unchanged in that part.
QByteArray crNul(QByteArray text)
{
    return text.replace("\r", QByteArray("\r\0", 2));
}

const QByteArray nego = negotiationRequests;
// Constants in one file are initialised from top to bottom, so these have to stay below the ones
// they are built from and above the table that uses them.
const QByteArray login = nego + "Password: " + bannerText + commandPrompt;
const QByteArray wholeSession = login + commandPrompt + commandPrompt + logText(3) + commandPrompt;

// Joins the fixture with a parameter, so each row gets a new simulator with default options before
// its setter runs.
class RouterSimQuirks : public RouterSimTest, public ::testing::WithParamInterface<Quirk> {};

TEST_P(RouterSimQuirks, SaysExactlyWhatTheQuirkMakesItSay)
{
    const Quirk& q = GetParam();
    // Has to come before the connection, since a quirk such as "connect" acts as soon as the
    // session begins.
    q.set(sim.options());
    SimClient client;
    ASSERT_TRUE(client.connectTo(sim.port()));
    // Without this, a row with no steps and no output would count as settled before the router had
    // even accepted the connection.
    ASSERT_TRUE(waitUntil([&] { return sim.sessionsStarted() == 1; }));
    play(client, q.sends);
    ASSERT_TRUE(settle(client));
    // Silence alone could mean that the router is still waiting for input. The probe gives it
    // something to answer, and the comparison below then shows that it did not.
    if (!q.probe.isEmpty() && !q.hangsUp) {
        sendLine(client, q.probe);
        ASSERT_TRUE(settle(client));
    }
    // Compared as hex so that a failure shows control bytes legibly. The next check covers the
    // client's side, which must have received the same bytes.
    EXPECT_EQ(sim.sentBytes().toHex(' '), q.expected.toHex(' '));
    EXPECT_EQ(client.received(), q.expected);
    if (q.hangsUp) {
        EXPECT_TRUE(client.waitForDisconnect());
    } else {
        EXPECT_EQ(client.socket().state(), QAbstractSocket::ConnectedState);
    }
    for (const QByteArray& piece : pieces) {
        if (q.maxPiece > 0) {
            EXPECT_LE(piece.size(), q.maxPiece);
        }
    }
}

// The setter keeps only the pointer, so the step has to be a string that outlives the table, such
// as a literal. The same holds for closeAfter and randomAt.
auto silentAfter(const char* step)
{
    return [step](RouterSimOptions& o) { o.silentAfter = step; };
}

auto closeAfter(const char* step)
{
    return [step](RouterSimOptions& o) { o.closeAfter = step; };
}

// Inserts random bytes at a step and carries on, or with only set sends them in place of
// everything that would have followed. In the table, "log" puts them after the first log line and
// "showlog" with only replaces the whole log.
auto randomAt(const char* step, bool only = false)
{
    return [step, only](RouterSimOptions& o) {
        o.randomAt = step;
        o.randomCount = 300;
        o.randomSeed = 9;
        o.randomOnly = only;
    };
}

// Seed and count have to match those in randomAt, or the expected bytes differ from the ones sent.
const QByteArray randomText = randomBytes(9, 300);
// Seed 5 and 400 bytes, the same values the storm rows set.
const QByteArray storm = iacStorm(5, 400);
const QByteArray afterLogin = commandPrompt + commandPrompt + logText(3) + commandPrompt;

// expected is the whole output, so each row also shows where the router stops. Closing at
// "negotiation" leaves nego.left(6), the first of the three request pieces; closing at "log"
// leaves logText(1), one line of the three. A closing count of 9 is more than the log has, so all
// three lines go out before the hang-up. Rows that end in silence send a probe the router would
// normally act on.
INSTANTIATE_TEST_SUITE_P(
    Table, RouterSimQuirks,
    ::testing::Values(
        Quirk{"Plain", [](RouterSimOptions&) {}, 5, wholeSession},
        Quirk{"SplitReplies",
              [](RouterSimOptions& o) { o.splitReplies = 3; },
              5,
              wholeSession,
              false,
              {},
              3},
        Quirk{"CrNul", [](RouterSimOptions& o) { o.crNul = true; }, 5, crNul(wholeSession)},
        Quirk{"PasswordWithoutBlank", [](RouterSimOptions& o) { o.passwordWithoutBlank = true; }, 5,
              nego + "Password:" + bannerText + commandPrompt + commandPrompt + commandPrompt + logText(3) + commandPrompt},
        Quirk{"NoPromptAfterLog", [](RouterSimOptions& o) { o.noPromptAfterLog = true; }, 5,
              login + commandPrompt + commandPrompt + logText(3), false, "show log\r"},
        Quirk{"CloseAfterTwoLogLines", [](RouterSimOptions& o) { o.closeAfterLogLines = 2; }, 5,
              login + commandPrompt + commandPrompt + logText(2), true},
        Quirk{"CloseAfterNoLogLine", [](RouterSimOptions& o) { o.closeAfterLogLines = 0; }, 5,
              login + commandPrompt + commandPrompt + logText(0), true},
        Quirk{"CloseAfterMoreLinesThanTheLogHas",
              [](RouterSimOptions& o) { o.closeAfterLogLines = 9; }, 5,
              login + commandPrompt + commandPrompt + logText(3), true},
        Quirk{"Echo", [](RouterSimOptions& o) { o.echo = true; }, 5,
              login + "console lines infinity" + commandPrompt + "console columns 200" + commandPrompt +
                  "show log" + logText(3) + commandPrompt},
        Quirk{"SilentAfterConnect", silentAfter("connect"), 0, "", false, negotiationReply},
        Quirk{"SilentAfterNegotiation", silentAfter("negotiation"), 1, nego, false, "secret\r"},
        Quirk{"SilentAfterPassword", silentAfter("password"), 2, nego + "Password: ", false,
              "secret\r"},
        Quirk{"SilentAfterLines", silentAfter("lines"), 3, login, false, "show log\r"},
        Quirk{"SilentAfterColumns", silentAfter("columns"), 4, login + commandPrompt, false,
              "show log\r"},
        Quirk{"SilentAfterShowLog", silentAfter("showlog"), 5, login + commandPrompt + commandPrompt, false,
              "show log\r"},
        Quirk{"CloseAfterConnect", closeAfter("connect"), 0, "", true},
        Quirk{"CloseMidNegotiation", closeAfter("negotiation"), 0, nego.left(6), true},
        Quirk{"CloseAfterPrompt", closeAfter("prompt"), 1, nego + "Password: ", true},
        Quirk{"CloseAfterPassword", closeAfter("password"), 2, nego + "Password: ", true},
        Quirk{"CloseAfterLines", closeAfter("lines"), 3, login, true},
        Quirk{"CloseAfterColumns", closeAfter("columns"), 4, login + commandPrompt, true},
        Quirk{"CloseAfterShowLog", closeAfter("showlog"), 5, login + commandPrompt + commandPrompt, true},
        Quirk{"CloseMidLog", closeAfter("log"), 5, login + commandPrompt + commandPrompt + logText(1), true},
        Quirk{"RandomInsteadOfAll", randomAt("connect", true), 0, randomText, false, negotiationReply},
        Quirk{"RandomMidNegotiation",
              [](RouterSimOptions& o) {
                  randomAt("negotiation")(o);
                  // The client sends no option reply in this row, so without this the fallback
                  // prompt would follow the requests and spoil the expected text.
                  o.optionReplyWaitMs = -1;
              },
              0, nego.left(6) + randomText + nego.mid(6)},
        Quirk{"RandomAfterPrompt", randomAt("prompt"), 5,
              nego + "Password: " + randomText + bannerText + commandPrompt + afterLogin},
        Quirk{"RandomMidLog", randomAt("log"), 5,
              login + commandPrompt + commandPrompt + logText(1) + randomText + routerLog[1] + "\r\n" + routerLog[2] +
                  "\r\n" + commandPrompt},
        Quirk{"RandomInsteadOfTheLog", randomAt("showlog", true), 5,
              login + commandPrompt + commandPrompt + randomText, false, "show log\r"},
        Quirk{"IacStormAfterTheRequests",
              [](RouterSimOptions& o) {
                  o.iacStormBytes = 400;
                  o.stormSeed = 5;
              },
              5, nego + storm + login.mid(nego.size()) + afterLogin},
        Quirk{"IacStormBeforeEveryReply",
              [](RouterSimOptions& o) {
                  o.iacStormBytes = 400;
                  o.stormSeed = 5;
                  // Repeats the storm ahead of each reply. Each repeat has the same bytes, so
                  // expected holds six copies of storm: one after the requests and one before each
                  // of the five replies.
                  o.iacStormLater = true;
              },
              5,
              nego + storm + storm + "Password: " + storm + bannerText + commandPrompt + storm + commandPrompt +
                  storm + commandPrompt + storm + logText(3) + commandPrompt},
        Quirk{"LongLineEndsTheLog", [](RouterSimOptions& o) { o.longLineBytes = 200000; }, 5,
              login + commandPrompt + commandPrompt + logText(3) + longLinePart(0, 200000) + commandPrompt},
        Quirk{"LongLineWithoutPrompt",
              [](RouterSimOptions& o) {
                  o.longLineBytes = 100;
                  // Nothing follows the long line then, and the probe checks that the router stays
                  // silent after it.
                  o.noPromptAfterLog = true;
              },
              5, login + commandPrompt + commandPrompt + logText(3) + longLinePart(0, 100), false,
              "show log\r"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RouterSimTest, EachSessionAddsNewDatedLinesToTheLog)
{
    sim.options().addLinesPerSession = 2;
    SimClient first;
    // The first client still gets three lines: the log grows after its session, not during it.
    EXPECT_TRUE(fullConversation(first).endsWith(logText(3) + commandPrompt));
    first.socket().disconnectFromHost();
    // The new lines are looked at only once the session has ended. Reading the log earlier could
    // find it still at three.
    ASSERT_TRUE(waitUntil([&] { return sim.sessions() == 1; }));

    // The simulator adds the lines to its own options, which is where the next session takes its
    // log from.
    const QList<QByteArray> grown = sim.options().logLines;
    ASSERT_EQ(grown.size(), 5);
    EXPECT_EQ(grown.mid(0, 3), routerLog);
    EXPECT_GT(*logLineTime(grown.at(3)), *logLineTime(routerLog.last()));
    EXPECT_GT(*logLineTime(grown.at(4)), *logLineTime(grown.at(3)));

    SimClient second;
    // The router's record starts again with the new session, so the fixture's must as well.
    sentByClient.clear();
    EXPECT_TRUE(
        fullConversation(second).endsWith("\r\n" + grown.join("\r\n") + "\r\n" + commandPrompt));
}

TEST_F(RouterSimTest, StreamsAHugeLogOfDatedLines)
{
    // Three MiB is well above the 1 MiB of output that the router's record may hold, so both the
    // stream and the limit are exercised.
    constexpr qint64 size = 3 * 1024 * 1024;
    sim.options().hugeLogBytes = size;
    SimClient client;
    const QByteArray received = fullConversation(client);
    // Skips the login, the prompts of the two console commands and the two bytes of CR LF that
    // answer "show log".
    const qsizetype start = login.size() + 2 * commandPrompt.size() + 2;
    const QByteArray log = received.mid(start, received.size() - start - commandPrompt.size());
    EXPECT_GE(log.size(), size);
    EXPECT_LT(log.size(), size + 200); // whole lines, the last one just past the size
    // The log ends in a newline, so the split leaves an empty last element, which the loop leaves
    // out. The other elements keep their CR.
    const QList<QByteArray> lines = log.split('\n');
    EXPECT_EQ(lines.last(), "");
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        ASSERT_TRUE(lines[i].endsWith('\r') && logLineTime(lines[i]).has_value()) << i;
    // sentTotal counts everything written, while sentBytes stops at its limit and is only compared
    // as the beginning of the stream.
    EXPECT_EQ(sim.sentTotal(), received.size());
    EXPECT_EQ(sim.sentBytes(), received.left(sim.sentBytes().size()));
    EXPECT_LE(sim.sentBytes().size(), 1 << 20);
}

TEST_F(RouterSimTest, SplitsEveryReplyBeforeItsLastBytes)
{
    // A negative value counts from the end: the last three bytes of a reply go out in a write of
    // their own.
    sim.options().splitReplyAt = -3;
    SimClient client;
    fullConversation(client);
    ASSERT_TRUE(settle(client));
    QList<QByteArray> expected;
    // Each six-byte piece of the negotiation is itself cut into 3 and 3, which gives six writes.
    for (int at = 0; at < nego.size(); at += 3)
        expected << nego.mid(at, 3);
    // The ten bytes of the password prompt become 7 and 3. Banner and prompt form one reply, so
    // the cut falls after the prompt's CR.
    expected << "Passwor"
             << "d: " << bannerText + "\r"
             << "\n> ";
    // A prompt of four bytes becomes 1 and 3. The CR LF before the log is too short to be cut, and
    // the log text goes out whole.
    expected << "\r"
             << "\n> "
             << "\r"
             << "\n> "
             << "\r\n"
             << logText(3).mid(2) << "\r"
             << "\n> ";
    EXPECT_EQ(pieces, expected);
}

// A client that stops reading holds the router back: the huge log waits in the generator, not
// in the router's buffers.
TEST_F(RouterSimTest, HugeLogWaitsForAClientThatStopsReading)
{
    // Far more than the limit checked below, so a router that wrote without regard to the client
    // would clearly exceed it.
    constexpr qint64 huge = 200 * 1024 * 1024;
    sim.options().hugeLogBytes = huge;
    SimClient client;
    ASSERT_TRUE(client.connectTo(sim.port()));
    play(client, 4);
    // The client has to read normally up to here, as the waits depend on its readyRead handler.
    ASSERT_TRUE(client.waitFor(commandPrompt));
    QObject::disconnect(&client.socket(), &QTcpSocket::readyRead, nullptr, nullptr);
    // Removing the handler is not enough: by default the socket would go on reading into a buffer
    // without limit. At 64 KiB it stops, and the pressure reaches the router.
    client.socket().setReadBufferSize(64 * 1024);
    sendLine(client, sentLines.at(3));
    // Until the router has written nothing more for a while.
    qint64 seen = -1;
    QDeadlineTimer bound(30000);
    // Two equal readings about 300 ms apart count as a standstill. Starting from -1 makes the
    // first pass run even if nothing has been sent yet.
    while (sim.sentTotal() != seen && !bound.hasExpired()) {
        seen = sim.sentTotal();
        // The condition is never true, so this only runs events for the given time.
        waitUntil([] { return false; }, 300);
    }
    ASSERT_FALSE(bound.hasExpired());
    // Socket buffers on both sides of loopback hold a few MiB at most.
    EXPECT_LT(sim.sentTotal(), 32 * 1024 * 1024);
    // Output is still waiting, so the standstill comes from the client and not from the end of the
    // log.
    EXPECT_TRUE(sim.outputPending());
}

} // namespace
