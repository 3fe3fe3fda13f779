// The unattended run as a scheduler starts it: build/varnok copied alone into a folder, /Auto,
// off screen, against the simulated router on loopback; wall time from the start of the process
// to its exit, less TimeOut2, and its peak memory, as the median of several runs.
// Usage: bench_unattended [--runs N] [--lines N] [--program PATH] [--values]
#include "ChildRun.h"

#include "tools/router-sim/LogLines.h"
#include "tools/router-sim/RouterSim.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int kTimeOut1 = 3000;
constexpr int kTimeOut2 = 500;

struct Options {
    int runs = 7;
    int lines = 1000;
    QString program = QStringLiteral(VARNOK_PROGRAM);
    bool values = false;
};

Options parseOptions(const QStringList& args)
{
    Options o;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--runs" && hasValue)
            o.runs = qMax(1, args[++i].toInt());
        else if (args[i] == "--lines" && hasValue)
            o.lines = qMax(1, args[++i].toInt());
        else if (args[i] == "--program" && hasValue)
            o.program = args[++i];
        else if (args[i] == "--values")
            o.values = true;
    }
    return o;
}

bool writeSettings(const QString& path, quint16 port)
{
    QFile ini(path);
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    ini.write(
        QStringLiteral("[Setup]\r\nIPAddress=127.0.0.1:%1\r\nSavePassword=1\r\nPassword=pw\r\n"
                       "TimeOut1=%2\r\nTimeOut2=%3\r\nDebug=0\r\n")
            .arg(port)
            .arg(kTimeOut1)
            .arg(kTimeOut2)
            .toLatin1());
    return true;
}

// The folders of one scheduled job: the program's own, the log's (the current directory) and a
// home that keeps the developer's settings and key out of reach.
struct Job {
    QTemporaryDir root;
    QString program() const { return root.path() + "/varnok/varnok"; }
    QString logDir() const { return root.path() + "/router-log"; }
    QStringList environment() const
    {
        return {"HOME=" + root.path(), "XDG_CONFIG_HOME=" + root.path() + "/.config",
                "XDG_RUNTIME_DIR=" + root.path(), "QT_QPA_PLATFORM=offscreen"};
    }
};

bool prepare(const Job& job, const Options& o, quint16 port)
{
    QDir().mkpath(job.root.path() + "/varnok");
    QDir().mkpath(job.logDir());
    QFile::setPermissions(job.root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!QFile::copy(o.program, job.program())) {
        std::fprintf(stderr, "bench_unattended: cannot copy %s\n", qPrintable(o.program));
        return false;
    }
    return writeSettings(job.root.path() + "/varnok/varnok.ini", port);
}

bool runOnce(const Job& job, RouterSim& sim, ChildRun& run)
{
    const int before = sim.sessionsStarted();
    run = runChild(job.program(), {"/Auto"}, job.environment(), job.logDir());
    const bool good = run.exitCode == 0 && run.output.contains("varnok: ログ書き出し終了") &&
                      sim.sessionsStarted() == before + 1;
    if (!good)
        std::fprintf(stderr, "bench_unattended: the run did not end as a good run does:\n%s\n",
                     run.output.constData());
    return good;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const Options o = parseOptions(app.arguments());
    RouterSim sim;
    sim.options().password = "pw";
    sim.options().logLines = generateLogLines(o.lines);
    // A scheduled run finds a few new lines each time, and the router adds no pauses of its own.
    sim.options().addLinesPerSession = 5;
    sim.options().pauseMs = 0;
    Job job;
    if (!sim.listen() || !job.root.isValid() || !prepare(job, o, sim.port()))
        return 1;
    ChildRun run;
    // The first run writes the whole log and seals the password; the measured ones then do
    // what every later scheduled run does.
    if (!runOnce(job, sim, run))
        return 1;
    std::vector<double> wall, peak;
    for (int r = 0; r < o.runs; ++r) {
        if (!runOnce(job, sim, run))
            return 1;
        wall.push_back(run.wallMs - kTimeOut2);
        peak.push_back(run.peakMb);
    }
    const qint64 logBytes = QFileInfo(job.logDir() + "/Kelmora.txt").size();
    if (o.values) {
        std::printf("unattended_ms %.1f\nunattended_min_ms %.1f\nunattended_peak_mb %.1f\n"
                    "unattended_runs %d\nunattended_lines %d\nunattended_timeout2_ms %d\n"
                    "unattended_log_kb %.0f\n",
                    median(wall), *std::min_element(wall.begin(), wall.end()), median(peak), o.runs,
                    o.lines, kTimeOut2, logBytes / 1024.0);
        return 0;
    }
    std::printf("unattended run, /Auto, router log of %d lines, Kelmora.txt %.0f KB, "
                "TimeOut2 %d ms, Debug=0; %d runs\n",
                o.lines, logBytes / 1024.0, kTimeOut2, o.runs);
    std::printf("  wall time less TimeOut2: median %.1f ms (fastest %.1f ms), peak RSS %.1f MB\n",
                median(wall), *std::min_element(wall.begin(), wall.end()), median(peak));
    return 0;
}
