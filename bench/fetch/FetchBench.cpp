// Fetch of a 10 MB log from the simulated router in 4 KB pieces: the program's TForm1 against a
// client that only reads the same transfer, each run in a process of its own for its peak memory.
// Usage: bench_fetch [--runs N] [--megabytes M] [--values]
//        (bench_fetch form PORT and bench_fetch raw PORT BYTES are the cases it runs)
#include "ChildRun.h"
#include "FetchCases.h"

#include "tools/router-sim/RouterSim.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>

namespace {

struct CaseFigures {
    std::vector<double> session, log, merge, peak, start, cpu;
    qint64 bytes = -1;
};

bool runOnce(const QString& self, const QStringList& arguments, CaseFigures& figures)
{
    QTemporaryDir home;
    const QStringList env{"HOME=" + home.path(), "XDG_CONFIG_HOME=" + home.path() + "/.config",
                          "XDG_RUNTIME_DIR=" + home.path(), "QT_QPA_PLATFORM=offscreen"};
    const ChildRun run = runChild(self, arguments, env, home.path());
    const QList<QByteArray> values = outputLine(run.output, "result ").split(' ');
    if (run.exitCode != 0 || values.size() != 5) {
        std::fprintf(stderr, "bench_fetch %s: %s\n", qPrintable(arguments.first()),
                     run.output.constData());
        return false;
    }
    figures.session.push_back(values[0].toDouble());
    figures.log.push_back(values[1].toDouble());
    figures.merge.push_back(values[2].toDouble());
    figures.bytes = values[3].toLongLong();
    figures.peak.push_back(run.peakMb);
    figures.start.push_back(values[4].toDouble());
    figures.cpu.push_back(run.cpuMs);
    return true;
}

struct Options {
    int runs = 5;
    qint64 megabytes = 10;
    bool values = false;
};

Options parseOptions(const QStringList& args)
{
    Options o;
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == "--runs" && i + 1 < args.size())
            o.runs = qMax(1, args[++i].toInt());
        else if (args[i] == "--megabytes" && i + 1 < args.size())
            o.megabytes = qMax(1, args[++i].toInt());
        else if (args[i] == "--values")
            o.values = true;
    }
    return o;
}

// The medians of one case, its session less the one TimeOut2 the program waits out.
struct CaseMedians {
    double session, log, merge, peak, above, cpu;
};

CaseMedians medians(const CaseFigures& f, double waited)
{
    return {median(f.session) - waited,       median(f.log), median(f.merge), median(f.peak),
            median(f.peak) - median(f.start), median(f.cpu)};
}

void report(const Options& o, const CaseFigures& form, const CaseFigures& raw)
{
    // The program answers the option requests once the router has been silent for TimeOut2;
    // the raw read answers at once. The log itself ends on the prompt, with no wait.
    const CaseMedians p = medians(form, benchTimeOut2);
    const CaseMedians r = medians(raw, 0);
    if (o.values) {
        std::printf("fetch_program_ms %.1f\nfetch_raw_ms %.1f\nfetch_ratio %.2f\n"
                    "fetch_log_program_ms %.1f\nfetch_log_raw_ms %.1f\nfetch_log_ratio %.2f\n"
                    "fetch_merge_ms %.1f\nfetch_program_peak_mb %.1f\nfetch_raw_peak_mb %.1f\n"
                    "fetch_program_above_mb %.1f\nfetch_raw_above_mb %.1f\nfetch_bytes %lld\n"
                    "fetch_program_cpu_ms %.1f\nfetch_raw_cpu_ms %.1f\nfetch_runs %d\n"
                    "fetch_timeout2_ms %d\n",
                    p.session, r.session, p.session / r.session, p.log, r.log, p.log / r.log,
                    p.merge, p.peak, r.peak, p.above, r.above, (long long)form.bytes, p.cpu, r.cpu,
                    o.runs, benchTimeOut2);
        return;
    }
    std::printf("fetch of a %lld-byte log in 4 KB pieces, TimeOut2 %d ms, trace window hidden; "
                "median of %d runs\n",
                (long long)form.bytes, benchTimeOut2, o.runs);
    std::printf("  %-9s %11s %9s %9s %8s %9s %8s\n", "", "session ms", "log ms", "merge ms",
                "peak MB", "above MB", "CPU ms");
    std::printf("  %-9s %11.1f %9.1f %9.1f %8.1f %9.1f %8.1f\n", "program", p.session, p.log,
                p.merge, p.peak, p.above, p.cpu);
    std::printf("  %-9s %11.1f %9.1f %9s %8.1f %9.1f %8.1f\n", "raw read", r.session, r.log, "-",
                r.peak, r.above, r.cpu);
    std::printf("  %-9s %10.2fx %8.2fx   (goal: at most 2x)\n", "ratio", p.session / r.session,
                p.log / r.log);
    std::printf("  session: start to log in hand (the program's less one TimeOut2); log: \"show "
                "log\" to the prompt;\n  above: peak memory above the process's own before "
                "the start;\n  CPU: the whole process's, start-up and exit included\n");
}

int drive(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const Options o = parseOptions(app.arguments());
    RouterSim sim;
    sim.options().password = routerPassword;
    sim.options().hugeLogBytes = o.megabytes << 20;
    sim.options().splitReplies = 4096;
    sim.options().splitDelayMs = 0;
    // No pauses of the router's own: the only waits left are the client's.
    sim.options().pauseMs = 0;
    if (!sim.listen()) {
        std::fprintf(stderr, "bench_fetch: %s\n", qPrintable(sim.errorString()));
        return 1;
    }
    const QString port = QString::number(sim.port());
    const QString negotiation = QString::number(sim.options().negotiation.size());
    CaseFigures form, raw;
    for (int r = 0; r < o.runs; ++r) {
        if (!runOnce(app.applicationFilePath(), {"form", port}, form) ||
            !runOnce(app.applicationFilePath(), {"raw", port, negotiation}, raw))
            return 1;
    }
    if (form.bytes != raw.bytes) {
        std::fprintf(stderr, "bench_fetch: the program got %lld bytes, the raw read %lld\n",
                     (long long)form.bytes, (long long)raw.bytes);
        return 1;
    }
    report(o, form, raw);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "form") == 0)
        return runFormCase(argc, argv, quint16(std::atoi(argv[2])));
    if (argc >= 4 && std::strcmp(argv[1], "raw") == 0)
        return runRawCase(argc, argv, quint16(std::atoi(argv[2])), std::atoi(argv[3]));
    return drive(argc, argv);
}
