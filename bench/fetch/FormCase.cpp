// The program's own fetch: TForm1 with its settings from a file, the start button pressed once.
#include "ChildRun.h"
#include "FetchCases.h"

#include "fetch/Fetch.h"
#include "shell/Unit1.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Notes the moments of the fetch as the conversation reports them to the window.
class TimedForm : public TForm1 {
public:
    using TForm1::TForm1;

    void setStatusText(const QString& text, bool repaintNow) override
    {
        // The third prompt is answered with "show log" right after this text.
        if (text == QStringLiteral("プロンプト受信(3)"))
            showLogAt = Clock::now();
        // Set right before the received log goes to the merge, which RecvStr still holds after.
        if (text == QStringLiteral("ログを書き出しています")) {
            logAt = Clock::now();
            bytes = fetch().RecvStr().size();
            endsOnPrompt = fetch().RecvStr().endsWith("\r\n> ");
        }
        TForm1::setStatusText(text, repaintNow);
        if (text == QStringLiteral("ログ書き出し終了"))
            mergedAt = Clock::now();
    }
    void setStartButtonEnabled(bool enabled) override
    {
        TForm1::setStartButtonEnabled(enabled);
        // The fetch is over, well or badly; the merge, if any, runs before this comes back.
        if (enabled && started)
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

    bool started = false;
    Clock::time_point showLogAt, logAt, mergedAt;
    qsizetype bytes = -1;
    bool endsOnPrompt = false;
};

void writeSettings(const QString& path, quint16 port)
{
    QFile ini(path);
    if (!ini.open(QIODevice::WriteOnly))
        return;
    ini.write(
        QStringLiteral("[Setup]\r\nIPAddress=127.0.0.1:%1\r\nSavePassword=1\r\nPassword=%2\r\n"
                       "TimeOut1=%3\r\nTimeOut2=%4\r\nDebug=0\r\n")
            .arg(port)
            .arg(QLatin1String(routerPassword))
            .arg(benchTimeOut1)
            .arg(benchTimeOut2)
            .toLatin1());
}

} // namespace

int runFormCase(int argc, char** argv, quint16 port)
{
    QApplication app(argc, argv);
    const QString ini = QDir::current().filePath(QStringLiteral("varnok.ini"));
    writeSettings(ini, port);
    TimedForm form({}, ini);
    form.show();
    QCoreApplication::processEvents();
    // Typed in as a user would, in case the settings did not carry the password.
    form.setPassword(QString::fromLatin1(routerPassword));
    form.started = true;
    const double startMb = peakSoFarMb();
    const auto t0 = Clock::now();
    form.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
    QTimer::singleShot(120000, &app, [] { QCoreApplication::exit(3); });
    const int loop = app.exec();
    const bool merged = loop == 0 && form.mergedAt != Clock::time_point{};
    if (merged && form.endsOnPrompt)
        std::printf("result %.2f %.2f %.2f %lld %.1f\n", msBetween(t0, form.logAt),
                    msBetween(form.showLogAt, form.logAt), msBetween(form.logAt, form.mergedAt),
                    (long long)form.bytes, startMb);
    else if (merged)
        std::printf("failed: the router was silent for TimeOut2 (%d ms) after %lld bytes; "
                    "a busy machine?\n",
                    benchTimeOut2, (long long)form.bytes);
    else
        std::printf("failed: %s\n", qPrintable(form.statusText()));
    std::fflush(stdout);
    return merged && form.endsOnPrompt ? 0 : 1;
}
