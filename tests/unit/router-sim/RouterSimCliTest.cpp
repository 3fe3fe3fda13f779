// varnok-router-sim as a command: loopback only, its ready line, and a log that grows across runs.
#include "SimClient.h"

#include "tools/router-sim/LogGenerator.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

// Runs the built command as a child process and judges it by its exit code, its output, its files
// and what it says over TCP. startSim launches it on a port the system picks and reads that port
// from the ready line; fetchLog then holds one full conversation there and returns the answer to
// the last command. The persistence test does this twice with the same arguments, so the second
// run has to build on the file the first one left.
const QByteArray reply = QByteArray::fromHex("fffc18fffc20fffc23fffc27fffe01fffe03");

// VARNOK_BUILD_DIR has to be set for these tests, as each of them starts the command through this
// path.
QString simPath()
{
    return QDir(qEnvironmentVariable("VARNOK_BUILD_DIR")).filePath("varnok-router-sim");
}

struct Refusal {
    const char* name;
    QStringList args;
};

class CliRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(CliRefusal, ExitsWithAnError)
{
    QProcess sim;
    sim.start(simPath(), GetParam().args);
    // A command that wrongly accepted its arguments would go on listening, so the bounded wait
    // turns that into a failure instead of a hang.
    ASSERT_TRUE(sim.waitForFinished(10000));
    EXPECT_NE(sim.exitCode(), 0);
    EXPECT_FALSE(sim.readAllStandardError().isEmpty());
    // The refusal has to come before the ready line, or a caller waiting for that line would take
    // the start as a success.
    EXPECT_FALSE(sim.readAllStandardOutput().contains("listening on"));
}

INSTANTIATE_TEST_SUITE_P(Cases, CliRefusal,
                         ::testing::Values(Refusal{"Outside", {"--listen", "192.0.2.1:2323"}},
                                           Refusal{"Any", {"--listen", "0.0.0.0:2323"}},
                                           Refusal{"Name", {"--listen", "localhost:2323"}},
                                           Refusal{"Step", {"--silent-after", "later"}},
                                           Refusal{"PersistNoLog", {"--persist"}},
                                           Refusal{"SplitZero", {"--split", "0"}},
                                           Refusal{"CloseStep", {"--close-after", "later"}},
                                           Refusal{"RandomStep", {"--random-at", "soon"}},
                                           Refusal{"SplitAtZero", {"--split-at", "0"}},
                                           Refusal{"StrayArgument", {"stray"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Starts the command and returns the port from its ready line, 0 when it never came.
quint16 startSim(QProcess& sim, const QStringList& args)
{
    sim.start(simPath(), QStringList{"--listen", "127.0.0.1:0", "--pause", "0"} + args);
    QByteArray out;
    // The newline is part of the match: output can arrive in parts, and without it a port cut
    // short, 43 of 43210, would be taken as complete.
    const QRegularExpression ready(R"(listening on 127\.0\.0\.1:(\d+)\n)");
    QRegularExpressionMatch match;
    // Also stops when the process has ended or could not start, so a failed start does not use up
    // the whole wait.
    waitUntil([&] {
        out += sim.readAllStandardOutput();
        match = ready.match(QString::fromLatin1(out));
        return match.hasMatch() || sim.state() == QProcess::NotRunning;
    });
    return match.hasMatch() ? quint16(match.captured(1).toUInt()) : 0;
}

// The program's side of one whole conversation; returns what the router said after "show log".
QByteArray fetchLog(quint16 port)
{
    SimClient client;
    EXPECT_TRUE(client.connectTo(port));
    // These three bytes end the simulator's opening requests, so the reply goes out only after all
    // of them have arrived.
    EXPECT_TRUE(client.waitFor(QByteArray::fromHex("fffb03")));
    client.send(reply);
    EXPECT_TRUE(client.waitFor("Password: "));
    // The length is given because a plain literal would be cut at the NUL.
    const QByteArray crNul("\r\0", 2);
    client.send("pw" + crNul);
    for (const char* line : {"console lines infinity", "console columns 200", "show log"}) {
        EXPECT_TRUE(client.waitFor("\r\n> "));
        client.send(line + crNul);
    }
    // Bytes are added to received() only while events run, so at this point it still ends with the
    // prompt that preceded "show log", and everything after this offset is the answer.
    const qsizetype start = client.received().size();
    EXPECT_TRUE(client.waitFor("\r\n> "));
    // Hanging up ends the session, which lets a command started with --sessions 1 finish.
    client.socket().disconnectFromHost();
    return client.received().mid(start);
}

TEST(RouterSimCli, WritesGeneratedLinesToSeedALogFile)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("seed.log");
    EXPECT_EQ(QProcess::execute(simPath(), {"--write-generated", "4", log}), 0);
    EXPECT_EQ(readFileBytes(log), generateLogLines(4).join("\r\n") + "\r\n");
}

TEST(RouterSimCli, PersistsTheGrowingLogAcrossRuns)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString log = dir.filePath("router.log");
    const QString record = dir.filePath("record.txt");
    const QStringList args{
        "--log",      log,  "--persist",  "--generate", "3",       "--add-per-session", "2",
        "--password", "pw", "--sessions", "1",          "--quiet", "--record",          record};
    const QList<QByteArray> first = generateLogLines(3);
    // The expected growth comes from the same generator, two lines with seed 2, so the file can be
    // compared byte for byte.
    const QList<QByteArray> grown = first + continueLogLines(first, 2, 2);

    QProcess run1;
    const quint16 port1 = startSim(run1, args);
    ASSERT_NE(port1, 0) << run1.readAllStandardError().constData();
    // The session sees the log as it was before growing. The first CR LF answers the command line,
    // and the last one belongs to the prompt.
    EXPECT_EQ(fetchLog(port1), "\r\n" + first.join("\r\n") + "\r\n\r\n> ");
    ASSERT_TRUE(run1.waitForFinished(10000));
    EXPECT_EQ(run1.exitCode(), 0);
    EXPECT_EQ(readFileBytes(log), grown.join("\r\n") + "\r\n");

    // The second run reads the grown file and ignores --generate.
    QProcess run2;
    const quint16 port2 = startSim(run2, args);
    ASSERT_NE(port2, 0);
    EXPECT_EQ(fetchLog(port2), "\r\n" + grown.join("\r\n") + "\r\n\r\n> ");
    ASSERT_TRUE(run2.waitForFinished(10000));
    // Three generated lines plus two for each of the two runs make seven.
    EXPECT_EQ(readFileBytes(log).count("\r\n"), 7);

    // The record keeps lines without their CR NUL, each ended by a newline, and the second run
    // appends to it.
    const QByteArray lines = "pw\nconsole lines infinity\nconsole columns 200\nshow log\n";
    EXPECT_EQ(readFileBytes(record), lines + lines);
}

} // namespace
