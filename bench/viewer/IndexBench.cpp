// The index alone: bytes a line and the time to scan a file with 8 threads, beside wc -l on the
// same cached file, for files of line ends alone, a generated log of about 1 GB and a quarter
// of that with Japanese text.
//   bench_viewer_index FOLDER [LOG_MB [lf|crlf|log|ja]...]   files are made in FOLDER once and kept
#include "BenchFiles.h"

#include "tools/router-sim/LogGenerator.h"
#include "viewer/IndexBuilder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Runs = 5;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// path filled by make until it holds bytes; an existing file of that size is kept.
template <class Make> QString ensureFile(const QString& path, qint64 bytes, Make&& make)
{
    QFile f(path);
    if (f.open(QIODevice::ReadOnly) && f.size() >= bytes)
        return path;
    f.close();
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QByteArray block;
    for (qint64 written = 0; written < bytes; written += block.size()) {
        block.clear();
        make(&block);
        f.write(block);
    }
    return path;
}

double wcMs(const QString& path)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(QStringLiteral("wc"), {QStringLiteral("-l"), path});
    p.waitForFinished(-1);
    return t.nsecsElapsed() / 1e6;
}

double indexMs(const QString& path, int threads, LineIndex* out)
{
    QString error;
    auto reader = LogReader::open(path, &error);
    QElapsedTimer t;
    t.start();
    LineIndex index;
    IndexOptions options;
    options.threads = threads;
    IndexBuilder b(reader, options,
                   [&](IndexPiece&& p, bool, bool) { index.append(std::move(p)); });
    b.start();
    b.wait();
    const double ms = t.nsecsElapsed() / 1e6;
    *out = index;
    return ms;
}

void measure(const char* name, const QString& path)
{
    QProcess cat; // into the page cache, and not into this process
    cat.setStandardOutputFile(QProcess::nullDevice());
    cat.start(QStringLiteral("cat"), {path});
    cat.waitForFinished(-1);
    std::vector<double> wc, index;
    LineIndex built;
    for (int i = 0; i < Runs; ++i) {
        wc.push_back(wcMs(path));
        built = LineIndex(); // one index at a time, for the peak
        index.push_back(indexMs(path, qEnvironmentVariableIntValue("INDEX_THREADS") ?: 8, &built));
    }
    // One pass over every line, as the timeline and the row maps make them.
    std::vector<double> pass;
    quint64 sum = 0;
    for (int i = 0; i < Runs; ++i) {
        QElapsedTimer t;
        t.start();
        built.forEachLine(0, built.lineCount(),
                          [&](qint64, quint16 kind, quint32 time) { sum += kind + time; });
        pass.push_back(t.nsecsElapsed() / 1e6);
    }
    const double size = double(QFile(path).size());
    std::printf("index_%s_mb %.1f\nindex_%s_lines %lld\n", name, size / 1048576.0, name,
                (long long)built.lineCount());
    std::printf("index_%s_bytes_per_line %.3f\nindex_%s_heap_mb %.1f\n", name,
                double(built.heapBytes()) / double(qMax<qint64>(1, built.lineCount())), name,
                built.heapBytes() / 1048576.0);
    std::printf("index_%s_ms %.1f\nindex_%s_wc_ms %.1f\nindex_%s_ratio %.2f\n", name, median(index),
                name, median(wc), name, median(index) / median(wc));
    std::printf("index_%s_pass_ms %.1f\n", name, median(pass) + double(sum % 2) * 0);
    std::printf("index_%s_peak_mb %.1f\n", name,
                ViewerBench::statusKb("VmHWM:") / 1024.0); // the whole process so far
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_viewer_index FOLDER [LOG_MB]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const qint64 logBytes = (argc > 2 ? QByteArray(argv[2]).toLongLong() : 1024) << 20;
    const QString lf = ensureFile(folder + QStringLiteral("/lf.txt"), 200 << 20,
                                  [](QByteArray* b) { *b = QByteArray(1 << 20, '\n'); });
    const QString crlf =
        ensureFile(folder + QStringLiteral("/crlf.txt"), 200 << 20,
                   [](QByteArray* b) { *b = QByteArray("\r\n").repeated(1 << 19); });
    LogLineGenerator gen(11, defaultLogStart());
    const QString log =
        ensureFile(folder + QStringLiteral("/log.txt"), logBytes, [&](QByteArray* b) {
            while (b->size() < (1 << 20))
                *b += gen.next() + "\r\n";
        });
    // The same log with Japanese text in every fourth message, as a router set to Japanese
    // writes some of its messages.
    LogLineGenerator genJa(11, defaultLogStart());
    int lineNo = 0;
    const QString ja =
        ensureFile(folder + QStringLiteral("/log-ja.txt"), logBytes / 4, [&](QByteArray* b) {
            while (b->size() < (1 << 20)) {
                QByteArray line = genJa.next();
                if (++lineNo % 4 == 0)
                    line.insert(21, "\x83\x8D\x83\x4F\x83\x43\x83\x93 \x90\xDA\x91\xB1 ");
                *b += line + "\r\n";
            }
        });
    QStringList only;
    for (int i = 3; i < argc; ++i)
        only << QString::fromLocal8Bit(argv[i]);
    for (const auto& [name, path] :
         {std::pair{"lf", lf}, {"crlf", crlf}, {"log", log}, {"ja", ja}}) {
        if (only.isEmpty() || only.contains(QLatin1String(name)))
            measure(name, path);
    }
    return 0;
}
