// Many routers: 50 generated logs of 20 MB (different seeds and start times) indexed one after
// another, merged by time, filtered by a kind and drawn as a timeline by router, against wc -l
// over all the files in one run; the memory of the merged rows beside the indexes; and the
// window itself (varnok-view FOLDER, off screen) from its start until every log is indexed and
// merged, with its memory, each in a process of its own.
//   bench_fleet [FOLDER [LOGS [MB]]] [--keep]   default /work/tmp-fleet 50 20; FOLDER is removed
//   at the end unless --keep
#include "BenchFiles.h"

#include "platform/Memory.h"
#include "viewer/FleetTimeline.h"
#include "viewer/FleetWindow.h"
#include "viewer/IndexBuilder.h"
#include "viewer/MergedRows.h"
#include "viewer/TimelineWidget.h"

#include <QApplication>
#include <QDir>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

constexpr int Runs = 5;

// One router's log, beginning at its own time: a few hours apart, a few a week later.
void makeRouterLog(const QString& path, int router, qint64 bytes)
{
    if (QFileInfo(path).size() >= bytes)
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    const QDateTime start =
        defaultLogStart().addSecs(router * 3037 + (router % 7 == 0 ? 7 * 86400 : 0));
    LogLineGenerator gen(quint32(1000 + router), start);
    QByteArray block;
    for (qint64 written = 0; written < bytes; written += block.size()) {
        block.clear();
        while (block.size() < (1 << 20))
            block += gen.next() + "\r\n";
        f.write(block);
    }
    f.write("> \r\n");
}

std::shared_ptr<const LineIndex> indexOf(const QString& path, int threads = 0)
{
    QString error;
    auto reader = LogReader::open(path, &error);
    auto index = std::make_shared<LineIndex>();
    IndexOptions options;
    options.threads = threads;
    IndexBuilder builder(reader, options,
                         [&](IndexPiece&& piece, bool, bool) { index->append(std::move(piece)); });
    builder.start();
    builder.wait();
    return index;
}

LogIndexes indexAtOnce(const QStringList& paths)
{
    LogIndexes all(std::size_t(paths.size()));
    std::vector<std::thread> pool;
    for (int i = 0; i < int(paths.size()); ++i)
        pool.emplace_back([&, i] { all[std::size_t(i)] = indexOf(paths[i], 1); });
    for (auto& t : pool)
        t.join();
    return all;
}

// In a process of its own, so that no earlier run's freed heap hides in the figure: the
// resident memory of the fleet indexed as a Fleet does and merged, and its peak, above the
// process's own start.
int memoryChild(const QStringList& paths)
{
    const long before = ViewerBench::statusKb("VmRSS:");
    LogIndexes indexes = indexAtOnce(paths);
    MergedRows merged = MergedRows::merge(indexes);
    releaseFreeMemory();
    std::printf("%ld %ld %ld\n", ViewerBench::statusKb("VmRSS:") - before,
                ViewerBench::statusKb("VmHWM:") - before, long(merged.rowCount()));
    return 0;
}

// The window over the folder, as varnok-view FOLDER opens it: the time until every log is indexed
// and the rows are merged, and the memory then and at its peak, above the process's start.
int windowChild(const QString& folder)
{
    const long before = ViewerBench::statusKb("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    FleetWindow window(findRouterLogs({folder}));
    window.show();
    const double shown = clock.nsecsElapsed() / 1e6;
    auto whole = [&] {
        for (int r = 0; r < window.fleet().size(); ++r)
            if (window.fleet().indexing(r))
                return false;
        return true;
    };
    // The last index to be whole is merged at once, before its signal returns.
    while (!whole())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    const double merged = clock.nsecsElapsed() / 1e6;
    while (window.timeline()->timeline().bins == 0 ||
           window.timeline()->timeline().dated < window.rows().rowCount() / 2)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    const double drawn = clock.nsecsElapsed() / 1e6;
    releaseFreeMemory();
    std::printf("%.1f %ld %ld %lld %.1f %.1f\n", merged, ViewerBench::statusKb("VmRSS:") - before,
                ViewerBench::statusKb("VmHWM:") - before, (long long)window.rows().rowCount(),
                shown, drawn);
    return 0;
}

template <class F> double timeMs(F&& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    bool windowMode = false;
    for (int i = 1; i < argc; ++i)
        windowMode = windowMode || qstrcmp(argv[i], "--window-child") == 0;
    if (windowMode) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        prepareAllocator(); // as varnok-view's main does
    }
    std::unique_ptr<QCoreApplication> application(windowMode ? new QApplication(argc, argv)
                                                             : new QCoreApplication(argc, argv));
    QCoreApplication& app = *application;
    QStringList args = app.arguments().mid(1);
    const bool keep = args.removeAll(QStringLiteral("--keep")) > 0;
    const bool child = args.removeAll(QStringLiteral("--memory-child")) > 0;
    args.removeAll(QStringLiteral("--window-child"));
    const QString folder = args.value(0, QStringLiteral("/work/tmp-fleet"));
    const int logs = args.value(1, QStringLiteral("50")).toInt();
    const qint64 bytes = args.value(2, QStringLiteral("20")).toLongLong() << 20;

    QStringList paths;
    for (int r = 0; r < logs; ++r)
        paths << QStringLiteral("%1/r%2/Kelmora.txt").arg(folder).arg(r, 2, 10, QLatin1Char('0'));
    {
        std::vector<std::thread> makers;
        for (int t = 0; t < 4; ++t)
            makers.emplace_back([&, t] {
                for (int r = t; r < logs; r += 4)
                    makeRouterLog(paths[r], r, bytes);
            });
        for (auto& m : makers)
            m.join();
    }
    if (child)
        return memoryChild(paths);
    if (windowMode)
        return windowChild(folder);
    qint64 total = 0;
    for (const QString& p : paths)
        total += QFileInfo(p).size();
    QStringList wcArgs = QStringList{QStringLiteral("-l")} + paths;
    ViewerBench::runMs(QStringLiteral("wc"), wcArgs); // into the page cache

    std::vector<double> goTo, wc, index, together, atOnce, merge, filtered, timeline, kindsMs;
    LogIndexes indexes;
    MergedRows merged;
    for (int run = 0; run < Runs; ++run) {
        wc.push_back(ViewerBench::runMs(QStringLiteral("wc"), wcArgs));
        indexes.clear();
        merged = {};
        index.push_back(timeMs([&] {
            for (const QString& p : paths)
                indexes.push_back(indexOf(p));
        }));
        // Eight logs at a time, one thread each: no log waits for the last stretch of another.
        together.push_back(timeMs([&] {
            LogIndexes all(paths.size());
            std::atomic<int> next{0};
            std::vector<std::thread> pool;
            for (int t = 0; t < 8; ++t)
                pool.emplace_back([&] {
                    for (int i; (i = next++) < int(paths.size());)
                        all[std::size_t(i)] = indexOf(paths[i], 1);
                });
            for (auto& t : pool)
                t.join();
            indexes = std::move(all);
        }));
        // Every log at once, one thread each, as a Fleet of sessions does.
        atOnce.push_back(timeMs([&] { indexes = indexAtOnce(paths); }));
        merge.push_back(timeMs([&] { merged = MergedRows::merge(indexes); }));
        goTo.push_back(timeMs(
            [&] { merged.rowAtTime(quint32(defaultLogStart().toSecsSinceEpoch()) + 40 * 86400); }));
        FleetKinds kinds;
        kindsMs.push_back(timeMs([&] { kinds = fleetKinds(indexes); }));
        std::vector<bool> shown(std::size_t(kinds.table.size()), true);
        shown[kindsByCount(kinds.table).front()] = false; // the commonest kind hidden
        MergeFilter filter;
        filter.shown = shownPerLog(kinds, shown);
        filtered.push_back(timeMs([&] { MergedRows::merge(indexes, filter); }));
        FleetTimelineRequest request;
        request.timeline.columns = 1200;
        timeline.push_back(timeMs([&] { buildFleetTimeline(indexes, kinds, request, &merged); }));
    }
    qint64 lines = 0;
    std::size_t indexBytes = 0;
    for (const auto& i : indexes) {
        lines += i->lineCount();
        indexBytes += i->heapBytes();
    }
    const double wcMs = ViewerBench::median(wc), oneByOne = ViewerBench::median(index),
                 mergeMs = ViewerBench::median(merge), eight = ViewerBench::median(together);
    const double all = ViewerBench::median(atOnce);
    const double indexMs = std::min({oneByOne, eight, all});
    std::printf("%d logs, %.0f MB, %lld lines; medians of %d runs\n", logs, total / 1048576.0,
                (long long)lines, Runs);
    std::printf("wc -l over all files        %8.1f ms\n", wcMs);
    std::printf("index all, one log after another with 8 threads  %8.1f ms  %.2fx wc -l\n",
                oneByOne, oneByOne / wcMs);
    std::printf("index all, 8 logs at a time with 1 thread each   %8.1f ms  %.2fx wc -l\n", eight,
                eight / wcMs);
    std::printf("index all, every log at once, 1 thread each     %8.1f ms  %.2fx wc -l\n", all,
                all / wcMs);
    std::printf("merge by time               %8.1f ms  %.2fx wc -l  (%.1f ns a row)\n", mergeMs,
                mergeMs / wcMs, mergeMs * 1e6 / double(lines));
    std::printf("index + merge               %8.1f ms  %.2fx wc -l\n", indexMs + mergeMs,
                (indexMs + mergeMs) / wcMs);
    std::printf("go to a date (rowAtTime)    %8.1f ms\n", ViewerBench::median(goTo));
    std::printf("fleet kinds                 %8.2f ms\n", ViewerBench::median(kindsMs));
    std::printf("merge, commonest kind hidden %7.1f ms\n", ViewerBench::median(filtered));
    std::printf("timeline by router, 1200 px %8.1f ms\n", ViewerBench::median(timeline));
    std::printf("rows %lld: merged rows %.1f MB (%.2f bytes a row), indexes %.1f MB; together "
                "%.1f%% of the files\n",
                (long long)merged.rowCount(), merged.heapBytes() / 1048576.0,
                double(merged.heapBytes()) / double(merged.rowCount()), indexBytes / 1048576.0,
                100.0 * double(merged.heapBytes() + indexBytes) / double(total));
    QProcess memory;
    memory.start(app.applicationFilePath(),
                 {folder, QString::number(logs), QString::number(bytes >> 20),
                  QStringLiteral("--memory-child")});
    memory.waitForFinished(-1);
    const QList<QByteArray> kb = memory.readAllStandardOutput().trimmed().split(' ');
    if (kb.size() == 3)
        std::printf("resident above the process's start, in a process of its own: %.1f MB "
                    "(%.1f%% of the files), peak %.1f MB (%.1f%%)\n",
                    kb[0].toLong() / 1024.0, 100.0 * kb[0].toLong() * 1024.0 / double(total),
                    kb[1].toLong() / 1024.0, 100.0 * kb[1].toLong() * 1024.0 / double(total));
    std::vector<double> windowMs, shownMs, drawnMs;
    QList<QByteArray> last;
    for (int run = 0; run < 3; ++run) {
        QProcess window;
        window.start(app.applicationFilePath(),
                     {folder, QString::number(logs), QString::number(bytes >> 20),
                      QStringLiteral("--window-child")});
        window.waitForFinished(-1);
        last = window.readAllStandardOutput().trimmed().split(' ');
        if (last.size() == 6) {
            windowMs.push_back(last[0].toDouble());
            shownMs.push_back(last[4].toDouble());
            drawnMs.push_back(last[5].toDouble());
        }
    }
    if (last.size() == 6) {
        const double w = ViewerBench::median(windowMs);
        std::printf("the window (varnok-view FOLDER): shown after %.1f ms; indexed and merged %.1f "
                    "ms, %.2fx wc -l; timeline drawn %.1f ms\n",
                    ViewerBench::median(shownMs), w, w / wcMs, ViewerBench::median(drawnMs));
        std::printf("the window's memory: resident %.1f MB (%.1f%% of the files), peak %.1f MB "
                    "(%.1f%%), %lld rows\n",
                    last[1].toLong() / 1024.0, 100.0 * last[1].toLong() * 1024.0 / double(total),
                    last[2].toLong() / 1024.0, 100.0 * last[2].toLong() * 1024.0 / double(total),
                    last[3].toLongLong());
    }
    if (!keep)
        QDir(folder).removeRecursively();
    return 0;
}
