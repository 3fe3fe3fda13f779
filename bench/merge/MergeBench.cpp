// Merge cost on logs of 1, 10 and 100 MB against cp + sync of the same file, in process, with
// the scan of the old log apart and the peak memory of a merge in a process of its own.
// Usage: bench_merge [NAME=FOLDER ...] (the files go there; use disks, not a tmpfs).
#include "logfile/LogFile.h"
#include "logfile/LogLines.h"
#include "logfile/MergeLog.h"
#include "logfile/MergePlan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// An odd number, so median() can take the middle element without averaging.
constexpr int runs = 5;

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Needs at least one value, since an empty list has no middle element to read; the callers pass
// one per run.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The text depends on n alone, which lets generate() write a line to the old log and produce the
// identical line again for the fetch.
QByteArray logLine(qint64 n)
{
    static const char* const events[] = {
        "PP[01] Rejected at IN(1) filter: TCP 203.0.113.%1:%2 > 198.51.100.2:445",
        "PP[01] PPPoE Connect (session %1, MTU %2)",
        "Login succeeded as (noname) for TELNET: 192.168.0.%1 port %2",
        "[DHCPD] LAN1(port1) Allocates 192.168.0.%1: 00:a0:de:%2:11:22",
        "PP[01] Pass at IN(1) filter: UDP 192.0.2.%1:53 > 198.51.100.2:%2"};
    // Lines are 7 seconds apart: n = 10000 gives s = 70000, stamped 2026/01/01 19:26:40, with
    // event 0, address ending 0 and port 11024.
    const qint64 s = n * 7;
    const QByteArray stamp = QStringLiteral("2026/%1/%2 %3:%4:%5: ")
                                 .arg(1 + s / 2592000 % 12, 2, 10, QChar('0'))
                                 .arg(1 + s / 86400 % 28, 2, 10, QChar('0'))
                                 .arg(s / 3600 % 24, 2, 10, QChar('0'))
                                 .arg(s / 60 % 60, 2, 10, QChar('0'))
                                 .arg(s % 60, 2, 10, QChar('0'))
                                 .toLatin1();
    return stamp + QString::fromLatin1(events[n % 5]).arg(n % 250).arg(1024 + n % 60000).toLatin1();
}

// A log of about size bytes ending on the prompt, and a fetch overlapping its last 1,000 lines.
qint64 generate(const QString& file, qint64 size, QByteArray& received)
{
    QFile out(file);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // After the loop n is both the number of lines written and the number of the first line the
    // old log does not have.
    qint64 n = 0;
    for (qint64 written = 0; written < size; ++n)
        written += out.write(logLine(n) + "\r\n");
    out.write("> \r\n");
    QList<QByteArray> fetched{"RTA50i Rev.4.00.46"};
    for (qint64 k = std::max<qint64>(0, n - 1000); k < n + 1000; ++k)
        fetched << logLine(k);
    received = joinLogLines(fetched) + "> ";
    return n;
}

QByteArray readBytes(const QString& path)
{
    QFile in(path);
    in.open(QIODevice::ReadOnly);
    return in.readAll();
}

// The merge as plain line lists, to hold the real one against.
QByteArray referenceMerge(const QByteArray& oldText, const QByteArray& text)
{
    QList<QByteArray> oldLog = splitLogLines(oldText);
    const QList<QByteArray> newLog = splitLogLines(text);
    if (oldLog.isEmpty())
        return joinLogLines(newLog);
    // Looks back over at most ten lines for the last one with a date, passing over the prompt at
    // the end.
    for (qsizetype i = oldLog.size() - 1; i >= 0 && i >= oldLog.size() - 10; --i) {
        if (!IsLogDateLine(oldLog[i]))
            continue;
        const qsizetype j = newLog.indexOf(oldLog[i]);
        if (j >= 0) {
            oldLog.resize(i);
            return joinLogLines(oldLog + newLog.mid(j));
        }
        // Only the last dated line is tried; if the fetch lacks it, the logs do not join and
        // earlier lines are not searched.
        break;
    }
    // Without a common line both logs are kept whole, with a row of 40 equal signs between them.
    return joinLogLines(oldLog + QList<QByteArray>{QByteArray(40, '=')} + newLog);
}

double copyAndSync(const QString& file)
{
    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
        // Writes out what is still pending before the clock starts, so that the timed sync pays
        // for the copy and not for earlier work.
        sync();
        const auto t0 = Clock::now();
        const QByteArray cmd =
            "cp '" + QFile::encodeName(file) + "' '" + QFile::encodeName(file) + ".copy' && sync";
        if (std::system(cmd.constData()) != 0)
            std::perror("cp");
        ms.push_back(msSince(t0));
    }
    QFile::remove(file + ".copy");
    return median(ms);
}

// One merge with the scan of the old log (open and plan) timed apart from the rest.
double timedScan(const QString& file, const QByteArray& received)
{
    LogFile log(file);
    const auto t = Clock::now();
    const OldLogSource old = log.open();
    const MergePlan plan = planMerge(old, received);
    // Read before beginWrite, so no writing counts as scan time.
    const double scan = msSince(t);
    log.beginWrite();
    // The plan refers to the old log by offset and length and to the fetch by slices, so old and
    // received must stay unchanged until this returns.
    emitMerged(plan, old, received,
               {[&](qint64 offset, qint64 length) { log.copyOld(offset, length); },
                [&](QByteArrayView slice) { log.write(slice); }});
    log.commit();
    return scan;
}

void restore(const QString& file, const QString& original)
{
    // QFile::copy refuses to overwrite, so the merged file of the last run has to go first. The
    // sync then keeps the copy's own disk writes out of the timing that follows.
    QFile::remove(file);
    QFile::copy(original, file);
    sync();
}

// The peak never falls during a process's life, so a figure for one merge needs a fresh process,
// which inChild() provides.
long peakKb()
{
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// Runs body in a child so that its memory and its page cache effects are its own.
void inChild(const std::function<void()>& body)
{
    // Text still buffered at the fork would exist in both processes and be printed twice.
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        // _exit skips both the flushing of stdio and the exit handlers copied from the parent, so
        // the child's output must be flushed by hand.
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    // Waiting here keeps the output in order and stops the child from running alongside the next
    // measurement.
    waitpid(pid, &status, 0);
}

void benchSize(const QString& folder, qint64 megabytes)
{
    const QString original = folder + QStringLiteral("/bench-%1mb.orig").arg(megabytes);
    const QString file = folder + QStringLiteral("/bench-%1mb.txt").arg(megabytes);
    QByteArray received;
    // The shift turns megabytes into bytes: 10 becomes 10,485,760. The file ends up slightly
    // larger, as the last line is written whole and the prompt follows.
    const qint64 lines = generate(original, megabytes << 20, received);
    const qint64 bytes = QFileInfo(original).size();

    inChild([&] { // peak memory of one plain merge
        restore(file, original);
        // The child begins with the parent's memory, the received text included, so the start
        // value is noted to show what the merge itself adds.
        const long before = peakKb();
        Trace trace;
        MergeLog(received, trace, file);
        const long peak = peakKb();
        // The peak is in kilobytes, hence the factor 1024: for a file of 1,048,576 bytes, a peak
        // of 20480 after a start of 18432 prints 20.00x and 2.00x above.
        std::printf("%4lld MB  %9lld lines  peak RSS %7.1f MB = %.2fx file (%.2fx above the "
                    "%.1f MB at start)\n",
                    (long long)megabytes, (long long)lines, peak / 1024.0, peak * 1024.0 / bytes,
                    (peak - before) * 1024.0 / bytes, before / 1024.0);
    });
    // Checked in a second child, because the line lists and both whole files in memory would swamp
    // the peak measured above.
    inChild([&] { // the result is what the plain line-list merge gives
        restore(file, original);
        Trace trace;
        MergeLog(received, trace, file);
        const bool same = readBytes(file) == referenceMerge(readBytes(original), received);
        std::printf("          result identical to the line-list merge: %s\n", same ? "yes" : "NO");
    });
    std::vector<double> whole;
    for (int r = 0; r < runs; ++r) {
        // A merge changes the file, so each run starts from the original again, outside the timed
        // part.
        restore(file, original);
        Trace trace;
        const auto t0 = Clock::now();
        MergeLog(received, trace, file);
        whole.push_back(msSince(t0));
    }
    const double cp = copyAndSync(original);
    // A merge of 400 ms against a copy of 200 ms on 100 MB prints ratio 2.00 and 4.00 ms/MB.
    std::printf("          merge %8.1f ms   cp+sync %8.1f ms   ratio %.2f   %.2f ms/MB\n",
                median(whole), cp, median(whole) / cp, median(whole) / megabytes);
    std::vector<double> scans;
    for (int r = 0; r < runs; ++r) {
        // timedScan() also completes its merge, so the old log has to be put back here as well.
        restore(file, original);
        scans.push_back(timedScan(file, received));
    }
    std::printf("          of which the scan of the old log (open, count, last lines) %.1f ms\n",
                median(scans));
    QFile::remove(file);
    QFile::remove(original);
}

} // namespace

int main(int argc, char** argv)
{
    QStringList folders;
    for (int k = 1; k < argc; ++k)
        folders << QFile::decodeName(argv[k]);
    if (folders.isEmpty())
        folders << "here=" + QDir::currentPath();
    for (const QString& named : folders) {
        // The first "=" divides the argument: "ssd=/mnt/a" is labelled ssd and uses /mnt/a, while
        // a plain folder serves as its own label.
        const qsizetype eq = named.indexOf('=');
        std::printf("file system %s\n", qPrintable(eq < 0 ? named : named.first(eq)));
        for (qint64 mb : {1, 10, 100})
            benchSize(eq < 0 ? named : named.sliced(eq + 1), mb);
    }
    return 0;
}
