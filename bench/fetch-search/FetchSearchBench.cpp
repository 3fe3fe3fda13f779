// Receiving a log: 1 MB and 10 MB in 4 KB pieces through a Fetch in state 6, the prompt last;
// the time per MB must stay the same when the log grows, or the receive path rescans.
#include "fetch/Fetch.h"
#include "fetch/FetchWindow.h"
#include "fetch/LogTarget.h"
#include "link/LinkApi.h"
#include "link/TelnetConsole.h"
#include "platform/TimerApi.h"
#include "trace/Trace.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// Gives the fetch fixed settings and discards what it would display, so no GUI cost enters the
// timing. The address is never dialled, because PieceSocket::open does nothing.
class QuietWindow : public FetchWindow {
public:
    void setStatusText(const QString&, bool) override {}
    void setStartButtonEnabled(bool) override {}
    void repaintTrace() override {}
    QString address() const override { return QStringLiteral("127.0.0.1"); }
    QString password() const override { return QStringLiteral("secret"); }
    qint32 timeOut1() const override { return 3000; }
    qint32 timeOut2() const override { return 500; }
    bool autoMode() const override { return false; }
    void closeMainWindow() override {}
};

// Keeps only the length of the received log, so no merge or disk work is timed; merged stays -1
// until a log is handed over.
class SizeOnlyLog : public LogTarget {
public:
    bool logReceived(const QByteArray& text, bool) override
    {
        merged = text.size();
        return true;
    }
    qsizetype merged = -1;
};

// Stands in for the network: the caller fills pending and then calls onRead itself, so each
// arrival is exactly one chosen piece.
class PieceSocket : public LinkApi {
public:
    ConsoleProtocol& console() override { return telnet; }
    void setAddress(const QString&) override {}
    void setPort(quint16) override {}
    void open() override {}
    // Taking the bytes also empties pending, so a second read in the same call gets nothing
    // instead of the same piece again.
    QByteArray receiveAll() override { return std::exchange(pending, {}); }
    void send(const QByteArray&) override {}
    void close() override
    {
        // The flag is cleared before the callback runs, so a repeated or nested close does not
        // report a second disconnect.
        if (std::exchange(connected, false))
            onDisconnect();
    }
    QByteArray pending;
    bool connected = false;
    TelnetConsole telnet;
};

// Remembers its settings but never fires by itself; receive() calls onTimer where a time-out has
// to pass, so no real waiting is measured.
class IdleTimer : public TimerApi {
public:
    void setInterval(quint32 ms) override { interval_ = ms; }
    quint32 interval() const override { return interval_; }
    void setEnabled(bool enabled) override { enabled_ = enabled; }
    bool enabled() const override { return enabled_; }

private:
    quint32 interval_ = 0;
    bool enabled_ = false;
};

QByteArray logText(qsizetype size)
{
    // Lines that hold CR LF and ">" but never the prompt itself, so every piece is searched.
    const QByteArray line = "2026/12/20 03:10:00: [INSPECT] LAN2[in] TCP 203.0.113.7:4312 > "
                            "198.51.100.2:23 (2026/12/20 03:10:00)\r\n>\r\n";
    QByteArray text;
    text.reserve(size);
    while (text.size() < size)
        text += line;
    // The loop adds whole lines and may overshoot; the cut makes the length exact, possibly in the
    // middle of a line.
    text.truncate(size);
    return text;
}

// Drives a fresh Fetch to state 6 and feeds the log in pieces; returns the milliseconds taken
// by the pieces.
double receive(const QByteArray& log, qsizetype piece)
{
    QuietWindow window;
    Trace trace;
    PieceSocket socket;
    IdleTimer timer;
    SizeOnlyLog logFile;
    Fetch fetch(window, logFile, trace, socket, timer);
    fetch.start();
    socket.connected = true;
    socket.onConnect();
    const QByteArray arrivals[] = {"\xFF\xFD\x18", "\r\nPassword: ", "\r\n> ", "\r\n> ", "\r\n> "};
    for (const QByteArray& bytes : arrivals) {
        socket.pending = bytes;
        socket.onRead();
        // While negotiating, the fetch moves on by its timer rather than by more bytes, so the
        // time-out is delivered by hand here.
        if (fetch.FetchState() == FetchStateValue::Negotiating)
            timer.onTimer();
    }
    if (fetch.FetchState() != FetchStateValue::ReceivingLog)
        return -1;

    const auto t0 = std::chrono::steady_clock::now();
    for (qsizetype at = 0; at < log.size(); at += piece) {
        // mid() shortens the last piece by itself; 1 MB in 4096-byte pieces makes 256 reads.
        socket.pending = log.mid(at, piece);
        socket.onRead();
    }
    socket.pending = "\r\n> ";
    socket.onRead();
    const auto t1 = std::chrono::steady_clock::now();
    // The 4 is the closing prompt "\r\n> ", which is handed over with the log: 1,048,576 bytes
    // sent must arrive as 1,048,580.
    if (fetch.FetchState() != FetchStateValue::Idle || logFile.merged != log.size() + 4)
        return -1;
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

double median(const QByteArray& log, int runs)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i)
        ms.push_back(receive(log, 4096));
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qsizetype mb = 1024 * 1024;
    double perMb[2] = {};
    const int sizes[2] = {1, 10};
    for (int i = 0; i < 2; ++i) {
        const QByteArray log = logText(sizes[i] * mb);
        const double ms = median(log, 5);
        if (ms < 0) {
            std::fprintf(stderr, "the fetch did not end as a good fetch does\n");
            return 1;
        }
        perMb[i] = ms / sizes[i];
        std::printf("%2d MB in 4 KB pieces: %8.2f ms, %6.2f ms per MB\n", sizes[i], ms, perMb[i]);
    }
    // With 2 ms for 1 MB and 20 ms for 10 MB the ratio is 1.00; searching everything again at each
    // piece would push it towards 10.
    std::printf("per-MB ratio 10 MB / 1 MB: %.2f (about 1 when linear)\n", perMb[1] / perMb[0]);
    return 0;
}
