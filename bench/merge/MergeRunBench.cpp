// The cost of a big log file measured from outside: unattended runs of the program against the
// simulated router, each adding 50 lines to a Kelmora.txt of a few hundred KB or of 100 MB and
// 1 GB, taken in turns, each from the file as a merge before it left it; the difference of the
// medians is what the big file costs, set beside cp + sync of the same file, with the peak
// memory of both runs.
// Usage: bench_merge_runs [--runs N] [--program PATH] [--sizes MB,MB] NAME=FOLDER ...
// (a folder per file system)
#include "UnattendedJob.h"

#include "tools/router-sim/LogGenerator.h"
#include "tools/router-sim/RouterSim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int routerLines = 1050;
constexpr int newLines = 50;

// Log lines from before the router's log, about bytes of them, written a MiB at a time: a
// spawned child's peak memory counts this process's own peak too, which must stay small.
bool writeOlderLines(QFile& out, qint64 bytes)
{
    QByteArray text;
    char line[160];
    for (qint64 n = 0, written = 0; written < bytes; ++n) {
        const qint64 s = n * 7;
        const int length =
            std::snprintf(line, sizeof line,
                          "2025/%02d/%02d %02d:%02d:%02d: PP[01] Rejected at IN(1) filter: TCP "
                          "203.0.113.%d:%d > 198.51.100.2:445\r\n",
                          int(1 + s / 2592000 % 11), int(1 + s / 86400 % 28), int(s / 3600 % 24),
                          int(s / 60 % 60), int(s % 60), int(n % 250), int(1024 + n % 60000));
        text.append(line, length);
        written += length;
        if (text.size() >= (1 << 20) || written >= bytes) {
            if (out.write(text) != text.size())
                return false;
            text.clear();
        }
    }
    return true;
}

bool shell(const QString& command)
{
    return std::system(QFile::encodeName(command).constData()) == 0;
}

QString quoted(const QString& path)
{
    return '\'' + path + '\'';
}

// The template as the log, shared with it where the file system shares; without the note of a
// merge, which the run before the measured one then writes.
bool restore(const QString& from, const QString& to)
{
    QFile::remove(to);
    return shell("cp --reflink=auto " + quoted(from) + ' ' + quoted(to) + " && sync");
}

double cpAndSyncMs(const QString& file, int runs)
{
    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
        shell("sync");
        QElapsedTimer clock;
        clock.start();
        shell("cp " + quoted(file) + ' ' + quoted(file + ".copy") + " && sync");
        ms.push_back(clock.nsecsElapsed() / 1e6);
        QFile::remove(file + ".copy");
    }
    return median(ms);
}

struct Side {
    QString file; // the template the run starts from
    std::vector<double> wall, peak, cpu;
    qint64 grown = 0;
};

// One measured run: the template as the file, a merge that finds nothing new (the run before,
// which leaves the file as every merge leaves it: with its note, shared where the file system
// shares, the rest on the disk), then the run that finds the new lines.
bool measure(Job& job, RouterSim& sim, const QList<QByteArray>& log, Side& side, const Side& small,
             const QString& kelmora)
{
    ChildRun run;
    sim.options().logLines = log.first(routerLines - newLines);
    if (!restore(side.file, kelmora) || !runOnce(job, sim, run, "bench_merge_runs") ||
        !shell("sync"))
        return false;
    sim.options().logLines = log;
    if (!runOnce(job, sim, run, "bench_merge_runs"))
        return false;
    // Both runs add the same lines, so the files grow by the same bytes.
    const qint64 grown = QFileInfo(kelmora).size() - QFileInfo(side.file).size();
    if (grown <= 0 || (&side != &small && grown != small.grown)) {
        std::fprintf(stderr, "bench_merge_runs: the log grew by %lld bytes\n", (long long)grown);
        return false;
    }
    side.grown = grown;
    side.wall.push_back(run.wallMs - benchTimeOut2);
    side.peak.push_back(run.peakMb);
    side.cpu.push_back(run.cpuMs);
    return true;
}

void report(const QString& name, const Side& small, const Side& big, double cp)
{
    const double cost = median(big.wall) - median(small.wall);
    const auto p = [&](const char* key, double value) {
        std::printf("%s_%s %.1f\n", qPrintable(name), key, value);
    };
    p("small_ms", median(small.wall));
    p("big_ms", median(big.wall));
    p("cost_ms", cost);
    p("cp_sync_ms", cp);
    p("ratio", cost / cp);
    // Each big run beside the small run just before it: less moved by a busy machine.
    std::vector<double> paired;
    for (size_t r = 0; r < big.wall.size(); ++r)
        paired.push_back(big.wall[r] - small.wall[r]);
    p("paired_cost_ms", median(paired));
    p("small_cpu_ms", median(small.cpu));
    p("big_cpu_ms", median(big.cpu));
    p("small_peak_mb", median(small.peak));
    p("big_peak_mb", median(big.peak));
    p("big_file_mb", QFileInfo(big.file).size() / 1048576.0);
    for (const Side* side : {&small, &big}) {
        std::printf("%s_%s_runs_ms", qPrintable(name), side == &big ? "big" : "small");
        for (double ms : side->wall)
            std::printf(" %.1f", ms);
        std::printf("\n");
    }
    std::fflush(stdout);
}

// Prints NAME_MB_... for each size: the small and big medians, the cost, cp + sync, memory.
bool benchFolder(const QString& name, const QString& folder, const QString& program, int runs,
                 const QList<int>& sizes)
{
    const QList<QByteArray> log = generateLogLines(routerLines);
    RouterSim sim;
    sim.options().password = "pw";
    sim.options().pauseMs = 0;
    sim.options().logLines = log.first(routerLines - newLines);
    Job job(folder);
    if (!sim.listen() || !job.root.isValid() || !prepare(job, program, sim.port()))
        return false;
    const QString kelmora = job.logDir() + "/Kelmora.txt";
    ChildRun run;
    // The first run writes the small log; a big one is the same with older lines before it.
    if (!runOnce(job, sim, run, "bench_merge_runs"))
        return false;
    Side small{job.root.path() + "/small.orig", {}, {}, {}, 0};
    QFile::rename(kelmora, small.file);
    for (int megabytes : sizes) {
        Side big{job.root.path() + "/big.orig", {}, {}, {}, 0};
        small.wall.clear();
        small.peak.clear();
        small.cpu.clear();
        QFile out(big.file);
        QFile in(small.file);
        if (!out.open(QIODevice::WriteOnly) || !in.open(QIODevice::ReadOnly) ||
            !writeOlderLines(out, qint64(megabytes) << 20) || out.write(in.readAll()) < 0 ||
            !out.flush())
            return false;
        out.close();
        for (int r = 0; r < runs; ++r)
            for (Side* side : {&small, &big})
                if (!measure(job, sim, log, *side, small, kelmora))
                    return false;
        QFile::remove(kelmora);
        report(QStringLiteral("%1_%2").arg(name).arg(megabytes), small, big,
               cpAndSyncMs(big.file, runs));
        QFile::remove(big.file);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int runs = 5;
    QList<int> sizes{100, 1024};
    QString program = QStringLiteral(VARNOK_PROGRAM);
    while (args.size() >= 2 && args.first().startsWith("--")) {
        const QString option = args.takeFirst();
        const QString value = args.takeFirst();
        if (option == "--runs")
            runs = qMax(1, value.toInt());
        else if (option == "--program")
            program = value;
        else if (option == "--sizes") {
            sizes.clear();
            for (const QString& mb : value.split(','))
                sizes << qMax(1, mb.toInt());
        }
    }
    for (const QString& named : args) {
        const qsizetype eq = named.indexOf('=');
        if (eq <= 0 || !benchFolder(named.first(eq), named.sliced(eq + 1), program, runs, sizes))
            return 1;
    }
    return 0;
}
