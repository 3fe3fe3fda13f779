// SIGKILL at random moments of a rewrite, 200 times for each file: afterwards the file is always
// exactly the old or the new content, and a run that completes leaves no temporary file behind.
#include "FaultTesting.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int killRuns = 200;

QByteArray logLines(int from, int count)
{
    QByteArray lines;
    for (int n = from; n < from + count; ++n)
        lines += "2026/12/18 09:00:00: PP[01] event " + QByteArray::number(n) + " of the log\r\n";
    return lines;
}

// A log of about 2 MB and a fetch whose first hundred lines overlap its end, adding 1 MB.
Before bigLog(bool oldFile)
{
    Before before;
    if (oldFile)
        before.old = "RTA50i\r\n" + logLines(0, 45000) + "> \r\n";
    before.text = logLines(44900, 100) + logLines(45000, 22000) + "> ";
    return before;
}

// A settings file with 1 MB of notes, so that its rewrite lasts long enough to be hit.
Before bigSettings(bool oldFile)
{
    return settingsBefore(1 << 20, oldFile);
}

// Started directly, Qt writes into an unnamed file (O_TMPFILE) and names it only for the
// rename. With /proc hidden it falls back to a named temporary file for the whole write, as it
// does on file systems without unnamed files (vfat, NFS, CIFS).
enum class Temp { Unnamed, Named };

struct Scenario {
    const char* name;
    const Subject* subject;
    Before (*before)(bool oldFile);
    bool oldFile;
    Temp temp;
    bool secondName = false; // the old file has a hard link beside it, which must follow
};

const Scenario scenarios[] = {
    {"LogFile", &logSubject, bigLog, true, Temp::Unnamed},
    {"LogFileWithNamedTemporaryFiles", &logSubject, bigLog, true, Temp::Named},
    {"FirstLogFile", &logSubject, bigLog, false, Temp::Unnamed},
    {"HardLinkedLogFile", &logSubject, bigLog, true, Temp::Unnamed, true},
    {"SettingsFile", &settingsSubject, bigSettings, true, Temp::Unnamed},
    {"SettingsFileWithNamedTemporaryFiles", &settingsSubject, bigSettings, true, Temp::Named},
    {"FirstSettingsFile", &settingsSubject, bigSettings, false, Temp::Unnamed},
};

pid_t spawn(const QStringList& command)
{
    QList<QByteArray> bytes;
    std::vector<char*> argv;
    for (const QString& arg : command)
        bytes.append(QFile::encodeName(arg));
    for (QByteArray& arg : bytes)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

int waitFor(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// The moment of the kill: here a real delay is the point, not a wait for something to happen.
void pause(qint64 microseconds)
{
    const timespec delay{time_t(microseconds / 1000000), long(microseconds % 1000000) * 1000};
    nanosleep(&delay, nullptr);
}

struct Tally {
    int old = 0, rewritten = 0, completed = 0, temporaryFiles = 0;
};

class Kill : public ::testing::TestWithParam<Scenario> {
protected:
    void SetUp() override
    {
        if (GetParam().temp == Temp::Named && !privateMountsAllowed())
            GTEST_SKIP() << "unshare -rm is not permitted here";
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer's runtime reads /proc/self/maps at start, which this variant hides.
        if (GetParam().temp == Temp::Named)
            GTEST_SKIP() << "hiding /proc is not possible under AddressSanitizer";
#endif
    }
    QStringList command(const Work& work) const
    {
        if (GetParam().temp == Temp::Unnamed)
            return work.command();
        return QStringList{
                   "unshare", "-rm", "sh", "-c", "mount -t tmpfs tmpfs /proc && exec \"$@\"",
                   "sh"} +
               work.command();
    }
    // The longest of a few runs that are not killed, from the start of the process to its end.
    qint64 lifetimeMicroseconds(const Work& work) const
    {
        qint64 longest = 0;
        for (int run = 0; run < 3; ++run) {
            work.restore();
            QElapsedTimer clock;
            clock.start();
            waitFor(spawn(command(work)));
            longest = std::max(longest, clock.nsecsElapsed() / 1000);
        }
        work.restore();
        return longest;
    }
};

TEST_P(Kill, FileIsAlwaysTheOldOrTheNewContent)
{
    const Scenario& scenario = GetParam();
    const Subject& subject = *scenario.subject;
    const Before before = scenario.before(scenario.oldFile);
    const Work work(subject, before);
    const QByteArray newContent = work.rewritten();
    ASSERT_FALSE(newContent.isEmpty());
    const qint64 lifetime = lifetimeMicroseconds(work);
    const QString secondName = work.disk() + "/other-name.txt";
    // The file as it was, with its second name where the scenario has one.
    auto restore = [&] {
        work.restore();
        if (scenario.secondName) {
            QFile::remove(secondName);
            EXPECT_EQ(link(QFile::encodeName(work.target()), QFile::encodeName(secondName)), 0);
        }
    };
    if (scenario.secondName) {
        restore();
        const ProcessRun probe = runProgram(work.command());
        if (probe.exitCode != 0)
            GTEST_SKIP() << "a file with two names is not replaced here (see the xfs-exchange "
                            "run): "
                         << probe.output.toStdString();
    }
    const QRegularExpression temporaryName('^' + QRegularExpression::escape(subject.fileName) +
                                           subject.temporarySuffix + '$');

    std::mt19937 random(20261218);
    std::uniform_int_distribution<qint64> delays(0, lifetime);
    Tally tally;
    for (int run = 0; run < killRuns; ++run) {
        restore();
        const QStringList folderBefore = entriesOf(work.disk());
        const qint64 delay = delays(random);
        const pid_t pid = spawn(command(work));
        ASSERT_GT(pid, 0);
        pause(delay);
        kill(pid, SIGKILL);
        const int status = waitFor(pid);
        const bool completed = WIFEXITED(status);
        SCOPED_TRACE(QStringLiteral("run %1, killed after %2 of %3 us")
                         .arg(run)
                         .arg(delay)
                         .arg(lifetime)
                         .toStdString());

        const QByteArray content = readBytes(work.target());
        // A first merge holds the lock on an empty placeholder, which counts as no log at all.
        const bool isOld =
            before.old ? content == *before.old
                       : content == "<missing>" || (content.isEmpty() && &subject == &logSubject);
        const bool isNew = content == newContent;
        if (scenario.secondName) {
            EXPECT_TRUE(readBytes(secondName) == content) << "the two names came apart";
        }
        EXPECT_TRUE(isOld || isNew) << content.size() << " bytes, neither the old content ("
                                    << (before.old ? before.old->size() : 0) << ") nor the new ("
                                    << newContent.size() << ")";
        if (completed) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_TRUE(isNew);
        }
        QStringList added = entriesOf(work.disk());
        added.removeAll(subject.fileName);
        for (const QString& name : folderBefore)
            added.removeAll(name);
        if (completed) {
            EXPECT_EQ(added, QStringList()) << "a run that completed left files behind";
        }
        for (const QString& name : added)
            EXPECT_TRUE(temporaryName.match(name).hasMatch())
                << "unexpected " << name.toStdString();
        tally.old += isOld && !isNew;
        tally.rewritten += isNew;
        tally.completed += completed;
        tally.temporaryFiles += int(added.size());
    }

    // A run after all the killed ones completes, puts the new content in place and adds nothing;
    // the log's merge also removes what the killed ones left.
    restore();
    QStringList folderBefore = entriesOf(work.disk());
    EXPECT_EQ(waitFor(spawn(command(work))), 0);
    EXPECT_TRUE(readBytes(work.target()) == newContent);
    if (scenario.secondName) {
        EXPECT_TRUE(readBytes(secondName) == newContent);
    }
    QStringList folderAfter = entriesOf(work.disk());
    if (!folderBefore.contains(subject.fileName))
        folderAfter.removeAll(subject.fileName);
    if (subject.removesLeftovers)
        folderBefore.removeIf(
            [&](const QString& name) { return temporaryName.match(name).hasMatch(); });
    EXPECT_EQ(folderAfter, folderBefore);

    std::cout << scenario.name << ": " << killRuns << " kills over " << lifetime
              << " us: " << tally.old << " kept the old content, " << tally.rewritten
              << " had the new (" << tally.completed << " had completed); " << tally.temporaryFiles
              << " temporary files left by killed runs\n";
}

INSTANTIATE_TEST_SUITE_P(Rewrites, Kill, ::testing::ValuesIn(scenarios),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
