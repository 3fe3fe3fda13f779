// The viewer's goals on a generated 100 MB Kelmora.txt: the first screen, the whole index against
// wc -l, a plain search against grep -c -F, and the memory above an empty viewer. Each timed part
// that runs a process (the first screen, the memory) runs this program again as a child.
#include "BenchFiles.h"

#include "platform/Memory.h"
#include "viewer/IndexBuilder.h"
#include "viewer/Search.h"
#include "viewer/SearchBar.h"
#include "viewer/ViewerWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace ViewerBench;

namespace {

constexpr int Runs = 7;
const char* const Needle = "PPPoE";

double indexMs(const QString& path, qint64* lines)
{
    QString error;
    auto reader = LogReader::open(path, &error);
    QElapsedTimer t;
    t.start();
    LineIndex index;
    IndexBuilder b(reader, {}, [&](IndexPiece&& p, bool, bool) { index.append(std::move(p)); });
    b.start();
    b.wait();
    const double ms = t.nsecsElapsed() / 1e6;
    *lines = index.lineCount();
    return ms;
}

double searchMs(const QString& path, qint64* found)
{
    QString error;
    auto reader = LogReader::open(path, &error);
    auto index = std::make_shared<LineIndex>();
    IndexBuilder b(reader, {}, [&](IndexPiece&& p, bool, bool) { index->append(std::move(p)); });
    b.start();
    b.wait();
    auto matcher = LineMatcher::make({QString::fromLatin1(Needle), false, true}, &error);
    QElapsedTimer t;
    t.start();
    *found = qint64(searchAll(reader, index, matcher, 0).lines.size()); // 0: as the window runs it
    return t.nsecsElapsed() / 1e6;
}

// Child: the window on path; prints when the first lines are on screen (and, for memory, the
// peak after the whole index and one search), then ends.
int child(int argc, char** argv, bool memory)
{
    QApplication app(argc, argv);
    ViewerWindow w(QString::fromLocal8Bit(argv[2]));
    w.session().setPollInterval(0);
    QObject::connect(&w, &ViewerWindow::firstScreenShown, [&] {
        if (!memory) {
            std::printf("shown\n");
            std::fflush(stdout);
            app.exit(0);
        }
    });
    QObject::connect(&w, &ViewerWindow::searchFinished, [&] {
        std::printf("peak_kb %ld rss_kb %ld anon_kb %ld\n", statusKb("VmHWM:"), statusKb("VmRSS:"),
                    statusKb("RssAnon:"));
        app.exit(0);
    });
    w.show();
    if (memory) {
        // One plain search over the whole file once the index is whole.
        QObject::connect(&w.session(), &LogSession::indexReady, [&] {
            if (qEnvironmentVariableIsSet("VARNOK_BENCH_STAGES"))
                std::fprintf(stderr, "index ready: rss %ld kb peak %ld kb\n", statusKb("VmRSS:"),
                             statusKb("VmHWM:"));
            QMetaObject::invokeMethod(
                &w,
                [&] {
                    w.searchBar()->textField()->setText(QString::fromLatin1(Needle));
                    emit w.searchBar()->queryChanged();
                },
                Qt::QueuedConnection);
        });
    }
    return app.exec();
}

double firstScreenMs(const QString& self, const QString& path)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(self, {QStringLiteral("--first-screen"), path});
    p.waitForReadyRead(-1);
    const double ms = t.nsecsElapsed() / 1e6;
    p.waitForFinished(-1);
    return ms;
}

long peakOf(const QString& self, const QString& path, long* rss, long* anon)
{
    QProcess p;
    p.start(self, {QStringLiteral("--memory"), path});
    p.waitForFinished(-1);
    long peak = 0;
    std::sscanf(p.readAllStandardOutput().constData(), "peak_kb %ld rss_kb %ld anon_kb %ld", &peak,
                rss, anon);
    return peak;
}

} // namespace

int main(int argc, char** argv)
{
    prepareAllocator(); // as varnok-view's main does
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 3 && (qstrcmp(argv[1], "--first-screen") == 0 || qstrcmp(argv[1], "--memory") == 0))
        return child(argc, argv, qstrcmp(argv[1], "--memory") == 0);
    QCoreApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    const QString path = makeLog(folder + QStringLiteral("/Kelmora.txt"), 100LL << 20);
    const QString empty = folder + QStringLiteral("/empty.txt");
    QFile(empty).open(QIODevice::WriteOnly | QIODevice::Truncate);
    const qint64 size = QFile(path).size();
    runMs(QStringLiteral("cat"), {path}); // into the cache

    std::vector<double> wc, grep, index, search, first;
    qint64 lines = 0, found = 0;
    for (int i = 0; i < Runs; ++i) {
        wc.push_back(runMs(QStringLiteral("wc"), {QStringLiteral("-l"), path}));
        grep.push_back(runMs(QStringLiteral("grep"), {QStringLiteral("-c"), QStringLiteral("-F"),
                                                      QString::fromLatin1(Needle), path}));
        index.push_back(indexMs(path, &lines));
        search.push_back(searchMs(path, &found));
        first.push_back(firstScreenMs(QCoreApplication::applicationFilePath(), path));
    }
    long rssEmpty = 0, rssBig = 0, anonEmpty = 0, anonBig = 0;
    const long peakEmpty =
        peakOf(QCoreApplication::applicationFilePath(), empty, &rssEmpty, &anonEmpty);
    const long peakBig = peakOf(QCoreApplication::applicationFilePath(), path, &rssBig, &anonBig);
    std::printf("viewer_file_mb %.1f\nviewer_lines %lld\nviewer_threads %d\n", size / 1048576.0,
                (long long)lines, QThread::idealThreadCount());
    std::printf("viewer_first_screen_ms %.1f\n", median(first));
    std::printf("viewer_index_ms %.1f\nviewer_wc_ms %.1f\nviewer_index_ratio %.2f\n", median(index),
                median(wc), median(index) / median(wc));
    std::printf("viewer_search_ms %.1f\nviewer_grep_ms %.1f\nviewer_search_ratio %.2f\n",
                median(search), median(grep), median(search) / median(grep));
    std::printf("viewer_search_lines %lld\n", (long long)found);
    std::printf("viewer_peak_empty_mb %.1f\nviewer_peak_big_mb %.1f\nviewer_above_mb %.1f\n",
                peakEmpty / 1024.0, peakBig / 1024.0, (peakBig - peakEmpty) / 1024.0);
    std::printf("viewer_above_fraction %.3f\nviewer_rss_above_mb %.1f\n",
                (peakBig - peakEmpty) * 1024.0 / size, (rssBig - rssEmpty) / 1024.0);
    std::printf("viewer_anon_above_mb %.1f\nviewer_anon_above_fraction %.3f\n",
                (anonBig - anonEmpty) / 1024.0, (anonBig - anonEmpty) * 1024.0 / size);
    return 0;
}
