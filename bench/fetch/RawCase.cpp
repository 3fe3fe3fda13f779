// The least a client must do for the log: the same conversation on a QTcpSocket, answering each
// step the moment its text is in, and reading the log until the prompt.
#include "ChildRun.h"
#include "FetchCases.h"

#include "link/NegoReply.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QTimer>
#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

const QByteArray commandPrompt("\r\n> ");

class RawReader : public QObject {
public:
    RawReader(quint16 port, int negotiationBytes) : negotiationBytes_(negotiationBytes)
    {
        connect(&socket_, &QTcpSocket::readyRead, this, &RawReader::onReadyRead);
        connect(&socket_, &QTcpSocket::disconnected, qApp, [] { QCoreApplication::exit(2); });
        connect(&socket_, &QTcpSocket::errorOccurred, qApp, [] { QCoreApplication::exit(2); });
        startedAt = Clock::now();
        socket_.connectToHost(QHostAddress::LocalHost, port);
    }

    Clock::time_point startedAt, showLogAt, logAt;
    qsizetype bytes = -1;

private:
    // Each step names the text it waits for and the line that answers it.
    struct Step {
        QByteArray awaited;
        QByteArray answer;
    };

    void onReadyRead()
    {
        received_ += socket_.readAll();
        if (step_ < 0) {
            if (received_.size() < negotiationBytes_)
                return;
            socket_.write(MakeNegoReply(received_));
            nextStep();
            return;
        }
        // Only the bytes new since the last look, and the few before them that may start it.
        const QByteArray& awaited = steps()[step_].awaited;
        const qsizetype from = qMax<qsizetype>(0, scanned_ - awaited.size() + 1);
        scanned_ = received_.size();
        if (received_.indexOf(awaited, from) >= 0)
            reached();
    }

    void reached()
    {
        if (size_t(step_) + 1 == steps().size()) {
            logAt = Clock::now();
            bytes = received_.size();
            socket_.disconnect(); // the hang-up below is ours, not a failure
            socket_.abort();
            QCoreApplication::quit();
            return;
        }
        if (size_t(step_) + 2 == steps().size())
            showLogAt = Clock::now();
        socket_.write(steps()[step_].answer);
        nextStep();
    }

    void nextStep()
    {
        ++step_;
        received_.clear();
        scanned_ = 0;
    }

    static const std::vector<Step>& steps()
    {
        static const QByteArray crNul("\r\0", 2);
        static const std::vector<Step> s{
            // The program's lines as they go on the wire, CR NUL at their end.
            {"Password: ", QByteArray(routerPassword) + crNul},
            {commandPrompt, "console lines infinity" + crNul},
            {commandPrompt, "console columns 200" + crNul},
            {commandPrompt, "show log" + crNul},
            {commandPrompt, {}},
        };
        return s;
    }

    QTcpSocket socket_;
    int negotiationBytes_;
    int step_ = -1; // -1: the option requests
    QByteArray received_;
    qsizetype scanned_ = 0;
};

} // namespace

int runRawCase(int argc, char** argv, quint16 port, int negotiationBytes)
{
    QCoreApplication app(argc, argv);
    const double startMb = peakSoFarMb();
    RawReader reader(port, negotiationBytes);
    QTimer::singleShot(120000, &app, [] { QCoreApplication::exit(3); });
    if (app.exec() != 0) {
        std::printf("failed: the conversation did not reach the end of the log\n");
        return 1;
    }
    auto ms = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    std::printf("result %.2f %.2f 0 %lld %.1f\n", ms(reader.startedAt, reader.logAt),
                ms(reader.showLogAt, reader.logAt), (long long)reader.bytes, startMb);
    return 0;
}
