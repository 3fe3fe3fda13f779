// Search against grep on the same cached files (100 MB and 1 GB of generated log): a regular
// expression against grep -c -E, plain text against grep -c -F, plain text without case against
// grep -c -i -F. Runs alternate between the two; the figures are medians. grep runs with LC_ALL=C,
// its fastest: the log is CP932, which no UTF-8 locale would read as text anyway.
//   bench_viewer_search [folder] [threads, 0 as the window] [megabytes...]
//   bench_viewer_search --one file text [regex|nocase]: one search of any file, with its peak
//   memory (e.g. a file of one long line)
#include "BenchFiles.h"

#include "viewer/Cp932Table.h"
#include "viewer/IndexBuilder.h"
#include "viewer/Search.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// The milliseconds grep takes, and the lines it counted.
double grepMs(const QStringList& args, qint64* lines)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("grep"), args); // into a pipe: grep -c reads the whole file
    p.waitForFinished(-1);
    const double ms = t.nsecsElapsed() / 1e6;
    *lines = p.readAllStandardOutput().trimmed().toLongLong();
    return ms;
}

struct Case {
    const char* name;
    SearchQuery query;
    QStringList grepArgs;
};

struct Indexed {
    std::shared_ptr<LogReader> reader;
    std::shared_ptr<LineIndex> index = std::make_shared<LineIndex>();
};

Indexed indexOf(const QString& path)
{
    Indexed f;
    QString error;
    f.reader = LogReader::open(path, &error);
    IndexBuilder b(f.reader, {},
                   [&](IndexPiece&& p, bool, bool) { f.index->append(std::move(p)); });
    b.start();
    b.wait();
    return f;
}

void runCases(const QString& path, int threads, int runs)
{
    const Indexed file = indexOf(path);
    const double mb = QFileInfo(path).size() / 1048576.0;
    const Case cases[] = {
        {"regex",
         {QStringLiteral("Rejected at (IN|OUT)\\([0-9]+\\) filter UDP"), true, true},
         {QStringLiteral("-c"), QStringLiteral("-E"),
          QStringLiteral("Rejected at (IN|OUT)\\([0-9]+\\) filter UDP")}},
        {"regex_classes",
         {QStringLiteral("[0-9]+\\.[0-9]+\\.[0-9]+\\.1[0-9][0-9]:[0-9]+ >"), true, true},
         {QStringLiteral("-c"), QStringLiteral("-E"),
          QStringLiteral("[0-9]+\\.[0-9]+\\.[0-9]+\\.1[0-9][0-9]:[0-9]+ >")}},
        {"plain",
         {QStringLiteral("PPPoE"), false, true},
         {QStringLiteral("-c"), QStringLiteral("-F"), QStringLiteral("PPPoE")}},
        {"plain_nocase",
         {QStringLiteral("pppoe"), false, false},
         {QStringLiteral("-c"), QStringLiteral("-i"), QStringLiteral("-F"),
          QStringLiteral("pppoe")}},
    };
    for (const Case& c : cases) {
        QString error;
        auto matcher = LineMatcher::make(c.query, &error);
        std::vector<double> ours, grep;
        qint64 ourLines = 0, grepLines = 0;
        for (int i = 0; i < runs; ++i) {
            grep.push_back(grepMs(c.grepArgs + QStringList{path}, &grepLines));
            QElapsedTimer t;
            t.start();
            const SearchResult r = searchAll(file.reader, file.index, matcher, threads);
            ours.push_back(t.nsecsElapsed() / 1e6);
            ourLines = qint64(r.lines.size());
        }
        std::printf("search_%s_%.0fmb ours_ms %.1f grep_ms %.1f ratio %.2f lines %lld grep_lines "
                    "%lld%s\n",
                    c.name, mb, ViewerBench::median(ours), ViewerBench::median(grep),
                    ViewerBench::median(ours) / ViewerBench::median(grep), (long long)ourLines,
                    (long long)grepLines, ourLines == grepLines ? "" : " MISMATCH");
        std::fflush(stdout);
    }
}

// The process's processor time so far, all threads, user and system.
double cpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

int searchOne(const QString& path, const QString& text, const QString& how)
{
    const Indexed file = indexOf(path);
    const long indexed = ViewerBench::statusKb("VmHWM:");
    QString error;
    auto matcher = LineMatcher::make(
        {text, how == QLatin1String("regex"), how != QLatin1String("nocase")}, &error);
    if (!matcher) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QElapsedTimer t;
    const double cpuBefore = cpuMs();
    t.start();
    const SearchResult r = searchAll(file.reader, file.index, matcher, 0);
    std::printf("lines %lld matches %lld limited %d ms %.1f cpu_ms %.1f peak_after_index_mb %.1f "
                "peak_mb %.1f\n",
                (long long)r.lines.size(), (long long)r.matches, int(r.limited),
                t.nsecsElapsed() / 1e6, cpuMs() - cpuBefore, indexed / 1024.0,
                ViewerBench::statusKb("VmHWM:") / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Cp932Table::prepare();
    if (argc >= 4 && qstrcmp(argv[1], "--one") == 0)
        return searchOne(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                         argc > 4 ? QString::fromLatin1(argv[4]) : QString());
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    // 0: as the window runs it, one thread a core up to eight.
    const int threads = argc > 2 ? std::atoi(argv[2]) : 0;
    std::vector<qint64> sizes;
    for (int i = 3; i < argc; ++i)
        sizes.push_back(std::atoll(argv[i]));
    if (sizes.empty())
        sizes = {100, 1024};
    std::printf("search_threads %d\n",
                threads > 0 ? threads : int(qBound(1u, std::thread::hardware_concurrency(), 8u)));
    for (qint64 mb : sizes) {
        const QString path =
            ViewerBench::makeLog(folder + QStringLiteral("/Kelmora-%1mb.txt").arg(mb), mb << 20);
        QProcess cat;
        cat.start(QStringLiteral("cat"), {path}); // into the page cache
        cat.waitForFinished(-1);
        runCases(path, threads, mb >= 1024 ? 5 : 7);
    }
    return 0;
}
