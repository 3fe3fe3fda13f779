// The child process of a benchmark case: spawned, watched through a pidfd and reaped with wait4.
#include "ChildRun.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QTemporaryFile>
#include <algorithm>
#include <chrono>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace {

std::vector<QByteArray> mergedEnvironment(const QStringList& overrides)
{
    std::vector<QByteArray> env;
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        // The name keeps its "=", so an override "HOME=/x" replaces "HOME=/root" but leaves
        // "HOMEX=1" alone.
        const QByteArray name = entry.left(entry.indexOf('=') + 1);
        const bool replaced =
            std::any_of(overrides.begin(), overrides.end(),
                        [&](const QString& o) { return o.toLocal8Bit().startsWith(name); });
        if (!replaced)
            env.push_back(entry);
    }
    for (const QString& o : overrides)
        env.push_back(o.toLocal8Bit());
    return env;
}

// The pointers lead into the strings' own buffers, so the strings must outlive the spawn call
// unchanged. The closing null marks the end of the array.
std::vector<char*> pointers(std::vector<QByteArray>& strings)
{
    std::vector<char*> p;
    for (QByteArray& s : strings)
        p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// Runs the event loop until the process behind the pidfd has exited.
void waitForExit(int pidfd)
{
    QEventLoop loop;
    // A pidfd stays readable after the exit, so a child that ended before the loop started is
    // still noticed.
    QSocketNotifier exited(pidfd, QSocketNotifier::Read);
    QObject::connect(&exited, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    loop.exec();
}

// Without pidfds: looks every few milliseconds, leaving the child unreaped for wait4.
void pollForExit(pid_t pid)
{
    siginfo_t info{};
    // With WNOHANG a running child gives 0 and leaves si_pid at 0; an exit fills si_pid, and an
    // error ends the loop too.
    while (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0) {
        // Keeps this process's sockets served while it waits, as the child may be talking to them.
        QCoreApplication::processEvents();
        usleep(2000);
    }
}

} // namespace

// Returns the defaults, with exit code -1, when the log file or the spawn fails. Otherwise it
// waits for the exit, then reaps the child and fills in every figure.
ChildRun runChild(const QString& program, const QStringList& arguments,
                  const QStringList& environment, const QString& workingDir)
{
    ChildRun run;
    QTemporaryFile log;
    if (!log.open())
        return run;
    std::vector<QByteArray> argStrings{QFile::encodeName(program)};
    for (const QString& a : arguments)
        argStrings.push_back(a.toLocal8Bit());
    std::vector<QByteArray> envStrings = mergedEnvironment(environment);
    std::vector<char*> argv = pointers(argStrings);
    std::vector<char*> envp = pointers(envStrings);
    const QByteArray dir = QFile::encodeName(workingDir);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both streams share one open file and so one offset, which keeps their text in order of
    // writing. A file also never fills up and blocks the child as an undrained pipe would.
    posix_spawn_file_actions_adddup2(&actions, log.handle(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, log.handle(), STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // posix_spawn returns the error number itself, so anything but 0 means there is no child to
    // wait for.
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return run;
    // The pidfd turns readable once the child has exited; it stays unreaped until wait4.
    const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        waitForExit(pidfd);
        close(pidfd);
    } else {
        pollForExit(pid);
    }
    int status = 0;
    struct rusage usage {};
    // Reaping comes last because it yields the exit status and the resource usage of this one
    // child together.
    wait4(pid, &status, 0, &usage);
    run.wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // Linux gives ru_maxrss in kilobytes: 20480 becomes 20.0 MB.
    run.peakMb = usage.ru_maxrss / 1024.0;
    auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    run.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The child's writes moved the shared offset to the end, so reading must start again from 0.
    log.seek(0);
    run.output = log.readAll();
    return run;
}

QByteArray outputLine(const QByteArray& output, const QByteArray& prefix)
{
    for (const QByteArray& line : output.split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed();
    return {};
}

// Sorts its own copy, so the caller's order stays. An even count averages the middle two: 1, 2, 4,
// 10 gives 3; an empty list gives -1.
double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double peakSoFarMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // A line "VmHWM: 20480 kB" loses its label and unit and gives 20.0; 0 is returned when the
    // file or the line is absent.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}
