// A stop signal on POSIX: the handler only writes to a pipe, which the event loop watches.
#include "platform/StopSignal.h"

#include <QSocketNotifier>
#include <csignal>
#include <unistd.h>

namespace {
int stopPipe[2] = {-1, -1};

void wakeEventLoop(int signal)
{
    const unsigned char s = static_cast<unsigned char>(signal);
    [[maybe_unused]] ssize_t n = ::write(stopPipe[1], &s, 1);
}
} // namespace

void onStopSignal(QObject& owner, std::function<void()> lastWords)
{
    if (::pipe(stopPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(stopPipe[0], QSocketNotifier::Read, &owner);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [lastWords = std::move(lastWords)](QSocketDescriptor) {
                         unsigned char s = SIGTERM;
                         if (::read(stopPipe[0], &s, 1) != 1)
                             s = SIGTERM;
                         if (lastWords)
                             lastWords();
                         std::signal(s, SIG_DFL);
                         std::raise(s);
                     });
    struct sigaction action {};
    action.sa_handler = wakeEventLoop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}
