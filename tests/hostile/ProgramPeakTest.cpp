// The program itself, run unattended in a child process against the simulator in this one, so
// that its peak memory is its own: a 200 MB log without a pause, a 10 MB line, an IAC storm.
#include "hostile/ProcStatus.h"
#include "tools/router-sim/RouterSim.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace {

struct ProgramRun {
    int exitStatus = -1;  // the wait status; -1 when the run did not end within the bound
    qint64 peakBytes = 0; // the child's peak resident size
    QByteArray fileHash;  // SHA-256 of Kelmora.txt afterwards
    QByteArray replyHash; // SHA-256 of what the router said after "show log", plus the CR LF
                          // that the merge adds after the prompt line
    qint64 received = 0;  // all the router sent
};

QByteArray fileHash(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return hash.result();
}

pid_t spawnProgram(const QString& dir)
{
    const QByteArray program = dir.toLocal8Bit() + "/varnok";
    QList<QByteArray> env;
    for (char** e = environ; *e; ++e)
        env << *e;
    env << "QT_QPA_PLATFORM=offscreen"
        << "HOME=" + dir.toLocal8Bit() << "XDG_CONFIG_HOME=" + dir.toLocal8Bit() + "/config";
    std::vector<char*> envp;
    for (QByteArray& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char arg0[] = "varnok";
    char arg1[] = "/Auto";
    char* argv[] = {arg0, arg1, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.toLocal8Bit().constData());
    pid_t pid = -1;
    if (posix_spawn(&pid, program.constData(), &actions, nullptr, argv, envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// One unattended run of a copy of the program against a router set up by `set`.
ProgramRun runProgram(const std::function<void(RouterSimOptions&)>& set)
{
    ProgramRun run;
    QTemporaryDir dir;
    RouterSim sim;
    sim.options().password = ""; // an empty password field sends CR alone
    sim.options().pauseMs = 10;
    set(sim.options());
    if (!dir.isValid() || !sim.listen(QHostAddress::LocalHost, 0) ||
        !QFile::copy(qEnvironmentVariable("VARNOK_BUILD_DIR") + "/varnok", dir.path() + "/varnok"))
        return run;
    QFile ini(dir.path() + "/varnok.ini");
    if (!ini.open(QIODevice::WriteOnly))
        return run;
    ini.write(
        QStringLiteral("[Setup]\r\nIPAddress=127.0.0.1:%1\r\nTimeOut1=3000\r\nTimeOut2=2000\r\n"
                       "Debug=0\r\n")
            .arg(sim.port())
            .toLatin1());
    ini.close();

    QCryptographicHash reply(QCryptographicHash::Sha256);
    bool inReply = false;
    QObject::connect(&sim, &RouterSim::lineReceived,
                     [&](const QByteArray& line) { inReply = inReply || line == "show log"; });
    QObject::connect(&sim, &RouterSim::pieceSent, [&](const QByteArray& piece) {
        if (inReply)
            reply.addData(piece);
    });
    const pid_t pid = spawnProgram(dir.path());
    if (pid < 0)
        return run;
    QDeadlineTimer bound(120000);
    int status = 0;
    rusage usage{};
    pid_t done = 0;
    while ((done = wait4(pid, &status, WNOHANG, &usage)) == 0 && !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    if (done != pid) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return run;
    }
    run.exitStatus = status;
    run.peakBytes = qint64(usage.ru_maxrss) * 1024;
    run.received = sim.sentTotal();
    run.fileHash = fileHash(dir.path() + "/Kelmora.txt");
    reply.addData(QByteArrayView("\r\n"));
    run.replyHash = reply.result();
    return run;
}

void expectMerged(const ProgramRun& run)
{
    ASSERT_NE(run.exitStatus, -1) << "the run did not end";
    EXPECT_TRUE(WIFEXITED(run.exitStatus) && WEXITSTATUS(run.exitStatus) == 0);
    EXPECT_EQ(run.fileHash.toHex(), run.replyHash.toHex());
}

// A bound on the growth of the peak, where the build lets it be measured.
void expectPeakBelow(qint64 growth, qint64 bound)
{
    if (ProcStatus::memoryMeasurable) {
        EXPECT_LT(growth, bound);
    }
}

class ProgramPeak : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        baseline =
            runProgram([](RouterSimOptions& o) { o.logLines = {"2026/12/01 10:00:00: up"}; });
    }
    static ProgramRun baseline;

    // The peak beyond that of a run with a one-line log: what the fetch's data costs.
    static qint64 growth(const ProgramRun& run) { return run.peakBytes - baseline.peakBytes; }
};
ProgramRun ProgramPeak::baseline;

TEST_F(ProgramPeak, BaselineRunMerges)
{
    expectMerged(baseline);
    RecordProperty("peakBytes", std::to_string(baseline.peakBytes));
}

// Per byte of log the program holds RecvStr and the trace's copy of it, and the socket layer
// hands over at most 1 MiB at a time; the merge writes from views of RecvStr. Growth by
// doubling may leave a byte array with up to twice its size touched: 4 is the ceiling.
TEST_F(ProgramPeak, LogOf200MbWithoutAPauseStaysWithinFourTimesItsSize)
{
    const ProgramRun run = runProgram([](RouterSimOptions& o) { o.hugeLogBytes = 200ll << 20; });
    expectMerged(run);
    EXPECT_GE(run.received, 200ll << 20);
    RecordProperty("peakGrowth", std::to_string(growth(run)));
    expectPeakBelow(growth(run), 4 * run.received);
}

TEST_F(ProgramPeak, LineOf10MbWithoutALineEndStaysWithinFourTimesItsSize)
{
    const ProgramRun run = runProgram([](RouterSimOptions& o) {
        o.logLines = {"2026/12/01 10:00:00: up"};
        o.longLineBytes = 10 << 20;
    });
    expectMerged(run);
    RecordProperty("peakGrowth", std::to_string(growth(run)));
    expectPeakBelow(growth(run), 4 * run.received);
}

// In state 1 the program keeps RecvStr (1), its dump (3), the option reply (about 1.2 for
// this storm) and the reply's dump (3.6): about 9 per byte, 16 with doubling slack.
TEST_F(ProgramPeak, IacStormOf4MbStaysWithinSixteenTimesItsSize)
{
    const ProgramRun run = runProgram([](RouterSimOptions& o) {
        o.logLines = {"2026/12/01 10:00:00: up"};
        o.iacStormBytes = 4 << 20;
    });
    expectMerged(run);
    RecordProperty("peakGrowth", std::to_string(growth(run)));
    expectPeakBelow(growth(run), 16 * run.received);
}

} // namespace
