// Fetch of a 10 MB log over SSH from the simulated router on loopback: the program (/Auto, in a
// process of its own) against OpenSSH's ssh client (through sshpass) reading the same console's
// "show log" to its prompt. Wall and CPU time of each; the program's includes its start-up, the
// two console commands and the merge into a new Kelmora.txt.
// Usage: bench_ssh [--runs N] [--megabytes M] [--values]
#include "ChildRun.h"

#include "tools/router-sim/RouterSim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr char password[] = "bench-pass";

double childrenCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

QByteArray publicKeyOf(const QString& privateKey)
{
    QProcess p;
    p.start("ssh-keygen", {"-y", "-f", privateKey});
    p.waitForFinished(10000);
    return p.readAllStandardOutput().trimmed();
}

struct Run {
    double wallMs = -1;
    double cpuMs = 0;
};

// The program's unattended run, from its spawn to its exit, in a fresh folder each time.
Run programRun(const QString& program, const QByteArray& address, const QByteArray& known)
{
    QTemporaryDir dir;
    QFile::copy(program, dir.path() + "/varnok");
    QFile ini(dir.path() + "/varnok.ini");
    ini.open(QIODevice::WriteOnly);
    ini.write("[Setup]\r\nIPAddress=" + address + "\r\nSavePassword=1\r\nPassword=" + password +
              "\r\nTimeOut1=5000\r\nTimeOut2=2000\r\nDebug=0\r\n");
    ini.close();
    QFile hosts(dir.path() + "/known_hosts");
    hosts.open(QIODevice::WriteOnly);
    hosts.write(known);
    hosts.close();
    const QStringList env{"HOME=" + dir.path(), "XDG_CONFIG_HOME=" + dir.path() + "/.config",
                          "XDG_RUNTIME_DIR=" + dir.path(), "QT_QPA_PLATFORM=offscreen"};
    const ChildRun run = runChild(dir.path() + "/varnok", {"/Auto"}, env, dir.path());
    if (run.exitCode != 0 || !run.output.contains("lines added")) {
        std::fprintf(stderr, "bench_ssh: the program failed: %s\n", run.output.constData());
        return {};
    }
    return {run.wallMs, run.cpuMs};
}

// OpenSSH's client on the same console: "show log" and its bytes up to the prompt after the log.
Run clientRun(quint16 port, const QString& knownHosts, qint64 logBytes)
{
    QProcess p;
    const double cpuBefore = childrenCpuMs();
    QElapsedTimer clock;
    clock.start();
    p.start("sshpass", {"-p", password, "ssh", "-tt", "-o", "BatchMode=no", "-o",
                        "UserKnownHostsFile=" + knownHosts, "-o", "StrictHostKeyChecking=yes", "-o",
                        "GlobalKnownHostsFile=/dev/null", "-F", "/dev/null", "-p",
                        QString::number(port), "bench@127.0.0.1"});
    p.write("show log\r");
    qint64 got = 0;
    QByteArray tail;
    double wall = -1;
    // The simulator answers from this event loop: it runs while the client reads.
    QEventLoop loop;
    QObject::connect(&p, &QProcess::readyReadStandardOutput, &loop, [&] {
        const QByteArray bytes = p.readAllStandardOutput();
        got += bytes.size();
        tail = (tail + bytes).right(8);
        if (got > logBytes && tail.endsWith("\r\n> ")) {
            wall = double(clock.nsecsElapsed()) / 1e6;
            loop.quit();
        }
    });
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    p.terminate();
    p.waitForFinished(10000);
    if (wall < 0)
        std::fprintf(stderr, "bench_ssh: the ssh client never saw the prompt (%lld bytes)\n", got);
    return {wall, childrenCpuMs() - cpuBefore};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 5;
    qint64 megabytes = 10;
    bool values = false;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == "--runs" && i + 1 < args.size())
            runs = qMax(1, args[++i].toInt());
        else if (args[i] == "--megabytes" && i + 1 < args.size())
            megabytes = qMax(1, args[++i].toInt());
        else if (args[i] == "--values")
            values = true;
    }
    QTemporaryDir dir;
    RouterSim sim;
    sim.options().password = password;
    sim.options().hugeLogBytes = megabytes * 1024 * 1024;
    if (!sim.listenSsh(dir.path() + "/host_key")) {
        std::fprintf(stderr, "bench_ssh: %s\n", qPrintable(sim.errorString()));
        return 1;
    }
    const QByteArray known = QByteArray("[127.0.0.1]:") + QByteArray::number(sim.port()) + ' ' +
                             publicKeyOf(dir.path() + "/host_key") + '\n';
    QFile hosts(dir.path() + "/known_hosts");
    hosts.open(QIODevice::WriteOnly);
    hosts.write(known);
    hosts.close();
    const QByteArray address = "ssh://bench@127.0.0.1:" + QByteArray::number(sim.port());
    const QString program = QCoreApplication::applicationDirPath() + "/../../varnok";

    std::vector<double> programWall, programCpu, clientWall, clientCpu;
    for (int i = 0; i < runs; ++i) {
        const Run a = programRun(program, address, known);
        const Run b = clientRun(sim.port(), hosts.fileName(), sim.options().hugeLogBytes);
        if (a.wallMs < 0 || b.wallMs < 0)
            return 1;
        programWall.push_back(a.wallMs);
        programCpu.push_back(a.cpuMs);
        clientWall.push_back(b.wallMs);
        clientCpu.push_back(b.cpuMs);
    }
    const double ratio = median(programWall) / median(clientWall);
    std::printf("%lld MB log over SSH, medians of %d runs\n", megabytes, runs);
    std::printf("  program /Auto (start to exit, merge included)  %8.1f ms  cpu %8.1f ms\n",
                median(programWall), median(programCpu));
    std::printf("  OpenSSH ssh client to the prompt               %8.1f ms  cpu %8.1f ms\n",
                median(clientWall), median(clientCpu));
    std::printf("  ratio %.2fx (goal <= 1.5x)\n", ratio);
    if (values) {
        std::printf("ssh_runs %d\nssh_program_ms %.1f\nssh_program_cpu_ms %.1f\n", runs,
                    median(programWall), median(programCpu));
        std::printf("ssh_client_ms %.1f\nssh_client_cpu_ms %.1f\nssh_ratio %.2f\n",
                    median(clientWall), median(clientCpu), ratio);
    }
    return 0;
}
