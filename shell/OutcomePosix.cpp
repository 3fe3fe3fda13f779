// An unattended run stopped by SIGTERM or SIGINT still prints its outcome line.
#include "shell/Outcome.h"

#include "shell/Unit1.h"

#include <QSocketNotifier>
#include <csignal>
#include <unistd.h>

namespace {
int stopPipe[2] = {-1, -1};

void onStopSignal(int signal)
{
    const unsigned char s = static_cast<unsigned char>(signal);
    [[maybe_unused]] ssize_t n = ::write(stopPipe[1], &s, 1);
}
} // namespace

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
