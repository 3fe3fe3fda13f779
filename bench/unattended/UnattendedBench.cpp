// The unattended run as a scheduler starts it: build/varnok copied alone into a folder, /Auto,
// off screen, against the simulated router on loopback; wall time from the start of the process
// to its exit, less TimeOut2, and its peak memory, as the median of several runs.
// Usage: bench_unattended [--runs N] [--lines N] [--program PATH] [--values]
#include "UnattendedJob.h"

#include "tools/router-sim/LogGenerator.h"
#include "tools/router-sim/RouterSim.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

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
    if (!sim.listen() || !job.root.isValid() || !prepare(job, o.program, sim.port()))
        return 1;
    ChildRun run;
    // The first run writes the whole log and seals the password; the measured ones then do
    // what every later scheduled run does.
    if (!runOnce(job, sim, run, "bench_unattended"))
        return 1;
    std::vector<double> wall, peak;
    for (int r = 0; r < o.runs; ++r) {
        if (!runOnce(job, sim, run, "bench_unattended"))
            return 1;
        wall.push_back(run.wallMs - benchTimeOut2);
        peak.push_back(run.peakMb);
    }
    const qint64 logBytes = QFileInfo(job.logDir() + "/Kelmora.txt").size();
    if (o.values) {
        std::printf("unattended_ms %.1f\nunattended_min_ms %.1f\nunattended_peak_mb %.1f\n"
                    "unattended_runs %d\nunattended_lines %d\nunattended_timeout2_ms %d\n"
                    "unattended_log_kb %.0f\n",
                    median(wall), *std::min_element(wall.begin(), wall.end()), median(peak), o.runs,
                    o.lines, benchTimeOut2, logBytes / 1024.0);
        return 0;
    }
    std::printf("unattended run, /Auto, router log of %d lines, Kelmora.txt %.0f KB, "
                "TimeOut2 %d ms, Debug=0; %d runs\n",
                o.lines, logBytes / 1024.0, benchTimeOut2, o.runs);
    std::printf("  wall time less TimeOut2: median %.1f ms (fastest %.1f ms), peak RSS %.1f MB\n",
                median(wall), *std::min_element(wall.begin(), wall.end()), median(peak));
    return 0;
}
