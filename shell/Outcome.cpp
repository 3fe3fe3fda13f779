// Formats and prints the outcome of an unattended run.
#include "shell/Outcome.h"

#include "fetch/Fetch.h"
#include "shell/Unit1.h"

#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {
int stopPipe[2] = {-1, -1};

void onStopSignal(int signal)
{
    const unsigned char s = static_cast<unsigned char>(signal);
    [[maybe_unused]] ssize_t n = ::write(stopPipe[1], &s, 1);
}
} // namespace

QString outcomeLine(const QString& status, bool merged, qsizetype linesAdded, bool endedBySilence)
{
    QStringList notes;
    if (merged)
        notes << QStringLiteral("%1 lines added to Kelmora.txt").arg(linesAdded);
    if (endedBySilence)
        notes << QStringLiteral("the log ended without the prompt");
    QString line = QStringLiteral("varnok: ") + status;
    if (!notes.isEmpty())
        line += QStringLiteral(" (") + notes.join(QStringLiteral("; ")) + ')';
    return line;
}

void reportOutcome(TForm1& form)
{
    if (!form.autoMode())
        return;
    QString line = outcomeLine(form.statusText(), form.merged(), form.linesAdded(),
                               form.fetch().logEndedBySilence());
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

void reportOutcomeOnStop(TForm1& form)
{
    if (::pipe(stopPipe) != 0)
        return;
    // The signal only wakes the event loop; the line is printed there, outside the handler.
    auto* notifier = new QSocketNotifier(stopPipe[0], QSocketNotifier::Read, &form);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [&form](QSocketDescriptor) {
        unsigned char s = SIGTERM;
        if (::read(stopPipe[0], &s, 1) != 1)
            s = SIGTERM;
        reportOutcome(form);
        std::signal(s, SIG_DFL);
        std::raise(s);
    });
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}
