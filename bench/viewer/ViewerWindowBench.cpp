// The viewer's window goals on generated logs of 100 MB and 1 GB: process start to a fully indexed
// window (kinds and timeline drawn) against wc -l; the longest time the window's thread is busy
// during the index, a regex search and a reload after the file is replaced; the memory above a
// viewer of an empty file; and the log viewers a user might take instead, lnav and glogg.
//
//   bench_viewer_window FOLDER [MB ...]      (default 100 1024)
//
// Each window runs in a child process (this program again), so that its start is timed whole.
#include "BenchFiles.h"

#include "platform/Memory.h"
#include "viewer/KindsPanel.h"
#include "viewer/LogView.h"
#include "viewer/SearchBar.h"
#include "viewer/TimelineWidget.h"
#include "viewer/ViewerWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <thread>

using namespace ViewerBench;

namespace {

constexpr int Runs = 5;
const char* const Expression = "PP\\[\\d+\\].*(Connect|切断)";

// The child's window, with the kinds and the timeline drawn once the index is whole.
int indexedChild(QApplication& app, const QString& path)
{
    ViewerWindow w(path);
    w.session().setPollInterval(0);
    QObject::connect(&w.session(), &LogSession::indexReady, &app, [&] {
        w.kindsPanel()->viewport()->repaint();
        w.timeline()->repaint();
        w.view()->viewport()->repaint();
        std::printf("indexed\n");
        std::fflush(stdout);
        app.exit(0);
    });
    w.show();
    return app.exec();
}

// A tick every 5 ms: the longest gap between two is how long the window's thread was busy.
class StallClock {
public:
    StallClock()
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout,
                         [this] { longest_ = qMax(longest_, clock_.restart()); });
        clock_.start();
        timer_.start();
    }
    qint64 take()
    {
        const qint64 l = qMax(longest_, clock_.elapsed());
        longest_ = 0;
        clock_.restart();
        return l;
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
};

// Index, then a regex search, then the file replaced by a copy of itself with more lines (as a
// merge does) and followed: the longest stall of each, and the peak memory after the search.
int stallsChild(QApplication& app, const QString& path)
{
    StallClock stalls;
    ViewerWindow w(path);
    w.session().setPollInterval(0);
    long peakAfterSearch = 0;
    int stage = 0; // 0 index, 1 search, 2 reload
    qint64 index = 0, search = 0, reload = 0;
    std::thread copier;
    auto startSearch = [&] {
        // The text first: ticking the box starts the search.
        w.searchBar()->textField()->setText(QString::fromUtf8(Expression));
        w.findChild<QCheckBox*>(QStringLiteral("searchRegex"))->setChecked(true);
    };
    QObject::connect(&w.session(), &LogSession::indexReady, &app, [&](bool reloaded) {
        if (!reloaded && stage == 0) {
            index = stalls.take();
            stage = 1;
            QTimer::singleShot(0, &app, startSearch);
        }
    });
    QObject::connect(&w, &ViewerWindow::searchFinished, &app, [&] {
        if (stage == 1) {
            search = stalls.take();
            std::fprintf(stderr, "search: %s\n",
                         qPrintable(w.findChild<QLabel*>(QStringLiteral("searchStatus"))->text()));
            peakAfterSearch = statusKb("VmHWM:");
            stage = 2;
            // The copy is the merge's work, not the window's: on a thread of its own.
            copier = std::thread([&path] {
                const QString next = path + QStringLiteral(".next");
                QFile::remove(next);
                QFile::copy(path, next);
                QFile f(next);
                f.open(QIODevice::Append);
                f.write("2030/01/01 00:00:00: PP[01] PPPoE Connect\r\n> \r\n");
                f.close();
                std::rename(qPrintable(next), qPrintable(path));
            });
            QTimer* look = new QTimer(&app);
            QObject::connect(look, &QTimer::timeout, &w.session(), &LogSession::checkFile);
            look->start(50);
        } else if (stage == 2 && !w.session().building()) {
            reload = stalls.take();
            std::printf("stall_index_ms %lld stall_search_ms %lld stall_reload_ms %lld "
                        "peak_kb %ld\n",
                        (long long)index, (long long)search, (long long)reload, peakAfterSearch);
            std::fflush(stdout);
            app.exit(0);
        }
    });
    w.show();
    const int rc = app.exec();
    if (copier.joinable())
        copier.join();
    return rc;
}

double indexedWindowMs(const QString& path)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--indexed"), path});
    p.waitForReadyRead(-1);
    const double ms = t.nsecsElapsed() / 1e6;
    p.waitForFinished(-1);
    return ms;
}

QByteArray runChild(const QString& mode, const QString& path)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {mode, path});
    p.waitForFinished(-1);
    return p.readAllStandardOutput();
}

// CPU time of a process in clock ticks, from /proc.
qint64 cpuTicks(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

// A GUI viewer that says nothing when it is done: timed from its start to the last tick of CPU
// it used before it stayed idle for a second (so the figure is an upper bound by one tick).
double settledMs(const QString& program, const QStringList& args, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    if (!p.waitForStarted())
        return -1;
    qint64 last = -1;
    double lastChange = 0;
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 1000 && p.state() == QProcess::Running) {
        const qint64 now = cpuTicks(p.processId());
        if (now != last) {
            last = now;
            lastChange = t.nsecsElapsed() / 1e6;
            idle.restart();
        }
        QThread::msleep(2);
    }
    p.kill();
    p.waitForFinished();
    return lastChange;
}

void measure(const QString& folder, qint64 mb, const QString& empty)
{
    const QString path = makeLog(folder + QStringLiteral("/Kelmora-%1mb.txt").arg(mb), mb << 20);
    const QString copy = folder + QStringLiteral("/follow-%1.txt").arg(mb);
    QFile::remove(copy);
    QFile::copy(path, copy); // the stall run replaces its file: a copy of its own
    runMs(QStringLiteral("cat"), {path});
    std::vector<double> wc, window, emptyWindow, lnav;
    const QString lnavPath = QStandardPaths::findExecutable(QStringLiteral("lnav"));
    QTemporaryDir home; // lnav keeps its state in the home folder
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    for (int i = 0; i < Runs; ++i) {
        wc.push_back(runMs(QStringLiteral("wc"), {QStringLiteral("-l"), path}));
        window.push_back(indexedWindowMs(path));
        emptyWindow.push_back(indexedWindowMs(empty));
        if (!lnavPath.isEmpty())
            lnav.push_back(
                runMs(lnavPath, {QStringLiteral("-n"), QStringLiteral("-q"), path}, env));
    }
    long index = 0, search = 0, reload = 0, peak = 0, emptyPeak = 0, unused = 0;
    std::sscanf(runChild(QStringLiteral("--stalls"), copy).constData(),
                "stall_index_ms %ld stall_search_ms %ld stall_reload_ms %ld peak_kb %ld", &index,
                &search, &reload, &peak);
    std::sscanf(runChild(QStringLiteral("--stalls"), empty).constData(),
                "stall_index_ms %ld stall_search_ms %ld stall_reload_ms %ld peak_kb %ld", &unused,
                &unused, &unused, &emptyPeak);
    std::printf("window_%lld_indexed_ms %.1f\nwindow_%lld_wc_ms %.1f\nwindow_%lld_ratio %.2f\n",
                (long long)mb, median(window), (long long)mb, median(wc), (long long)mb,
                median(window) / median(wc));
    std::printf("window_%lld_empty_ms %.1f\n", (long long)mb, median(emptyWindow));
    std::printf("window_%lld_stall_index_ms %ld\nwindow_%lld_stall_search_ms %ld\n"
                "window_%lld_stall_reload_ms %ld\n",
                (long long)mb, index, (long long)mb, search, (long long)mb, reload);
    std::printf("window_%lld_above_mb %.1f\nwindow_%lld_above_fraction %.3f\n", (long long)mb,
                (peak - emptyPeak) / 1024.0, (long long)mb,
                (peak - emptyPeak) * 1024.0 / (mb << 20));
    if (!lnav.empty())
        std::printf("window_%lld_lnav_ms %.1f\n", (long long)mb, median(lnav));
    const QString glogg = QStandardPaths::findExecutable(QStringLiteral("glogg"));
    if (!glogg.isEmpty() && qEnvironmentVariableIsSet("DISPLAY")) {
        std::vector<double> g, ours;
        for (int i = 0; i < 3; ++i) {
            g.push_back(settledMs(glogg, {QStringLiteral("-m"), path}, env));
            QProcessEnvironment mine = env;
            mine.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            ours.push_back(settledMs(QCoreApplication::applicationFilePath(),
                                     {QStringLiteral("--indexed"), path}, mine));
        }
        std::printf("window_%lld_glogg_settled_ms %.1f\nwindow_%lld_ours_settled_ms %.1f\n",
                    (long long)mb, median(g), (long long)mb, median(ours));
    }
    QFile::remove(copy);
}

} // namespace

int main(int argc, char** argv)
{
    prepareAllocator(); // as varnok-view's main does
    if (argc == 3 && (qstrcmp(argv[1], "--indexed") == 0 || qstrcmp(argv[1], "--stalls") == 0)) {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        const QString path = QString::fromLocal8Bit(argv[2]);
        return qstrcmp(argv[1], "--indexed") == 0 ? indexedChild(app, path)
                                                  : stallsChild(app, path);
    }
    QCoreApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    std::vector<qint64> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(QByteArray(argv[i]).toLongLong());
    if (sizes.empty())
        sizes = {100, 1024};
    const QString empty = folder + QStringLiteral("/empty.txt");
    QFile(empty).open(QIODevice::WriteOnly | QIODevice::Truncate);
    std::printf("window_threads %d\n", QThread::idealThreadCount());
    for (qint64 mb : sizes)
        measure(folder, mb, empty);
    return 0;
}
