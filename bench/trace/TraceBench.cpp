// Trace cost: TraceHex of 1 MB and TraceAppend of 10 MB, on the model alone and with the window
// following along; each case runs in a child process so its peak memory is its own.
#include "trace/Trace.h"
#include "trace/Unit2.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

QByteArray sample(qsizetype size)
{
    QByteArray b(size, Qt::Uninitialized);
    const char line[] = "2026/12/20 03:10:00: [INSPECT] LAN2[in][101098] TCP 203.0.113.7:4312\r\n";
    for (qsizetype i = 0; i < size; ++i)
        b[i] = line[i % (sizeof line - 1)];
    return b;
}

// Runs body in a child; prints the median wall time of the runs and the child's peak RSS.
void measure(const char* name, int runs, const std::function<void()>& body)
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::vector<double> ms;
        for (int i = 0; i < runs; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            body();
            auto t1 = std::chrono::steady_clock::now();
            ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
        std::sort(ms.begin(), ms.end());
        double median = ms[ms.size() / 2];
        if (write(fds[1], &median, sizeof median) != sizeof median)
            _exit(1);
        _exit(0);
    }
    close(fds[1]);
    double median = -1;
    if (read(fds[0], &median, sizeof median) != sizeof median)
        median = -1;
    close(fds[0]);
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    std::printf("%-44s %10.1f ms  peak RSS %8.1f MB\n", name, median, usage.ru_maxrss / 1024.0);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QByteArray mb = sample(1 << 20);
    const QByteArray piece = sample(4096);

    measure("baseline (process, 1 MB input)", 5, [] {});
    measure("model: TraceHex 1 MB", 5, [&] {
        Trace t;
        t.TraceHex(mb);
    });
    measure("model: TraceAppend 10 MB in 4 KB pieces", 5, [&] {
        Trace t;
        for (int i = 0; i < 2560; ++i)
            t.TraceAppend(piece);
    });
    measure("window: TraceHex 1 MB, then shown", 3, [&] {
        Trace t;
        TForm2 w(t);
        w.show();
        t.TraceHex(mb);
        w.syncView();
    });
    measure("window: TraceAppend 10 MB, shown after each 4 KB", 3, [&] {
        Trace t;
        TForm2 w(t);
        w.show();
        for (int i = 0; i < 2560; ++i) {
            t.TraceAppend(piece);
            w.syncView();
        }
    });
    return 0;
}
