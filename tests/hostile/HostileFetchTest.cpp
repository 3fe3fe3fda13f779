// The real main window against every hostile router mode: each fetch ends as the conversation's
// rules say, Kelmora.txt is either untouched or exactly the merge of what came, and the memory
// the fetch takes stays proportional to what it received.
#include "hostile/ProcStatus.h"
#include "hostile/RouterForm.h"

#include "fetch/Fetch.h"
#include "link/TelnetFilter.h"
#include "logfile/LogLines.h"
#include "shell/Unit1.h"
#include "tools/router-sim/HostileBytes.h"
#include "tools/router-sim/LogGenerator.h"

#include <QPushButton>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

const QList<QByteArray> routerLog = generateLogLines(30);
// The file before the fetch: what an earlier fetch of the first ten lines left.
const QByteArray oldFile = joinLogLines(splitLogLines(logReply(routerLog.mid(0, 10))));
const QString endedText = QStringLiteral("終了しました");
const QString writtenText = QStringLiteral("ログ書き出し終了");
// The router's reset reaches the program after its own write, as EPIPE.
const QString resetText = QStringLiteral("Asynchronous socket error 10054");

using Options = RouterSimOptions;
using Received = std::function<QByteArray()>;

struct Hostile {
    std::string name;
    std::function<void(Options&)> set;
    QStringList statuses; // the fetch ends showing one of these
    Received received;    // what the merge gets; empty: the fetch ends before the merge
    int heard = -1;       // >=0: the program's lines the router got before it hung up
};

// Bytes after the option reply as the program keeps them: telnet commands taken out, then NULs.
QByteArray asText(const QByteArray& bytes)
{
    TelnetFilter filter;
    return filter.feed(bytes).text.replace('\0', QByteArray());
}

// Random bytes as the router sends them. The cases rely on the seeds giving no command prompt,
// which would end a state early.
QByteArray checkedRandom(quint32 seed, qsizetype size)
{
    const QByteArray bytes = randomBytes(seed, size);
    const QByteArray text = asText(bytes);
    EXPECT_FALSE(text.contains("\r\n> ") || text.contains("Password: ")) << "seed " << seed;
    return bytes;
}

std::function<void(Options&)> randomAt(const char* step, quint32 seed, qsizetype size, bool only)
{
    return [=](Options& o) {
        o.randomAt = step;
        o.randomSeed = seed;
        o.randomCount = size;
        o.randomOnly = only;
    };
}

Received plainLog()
{
    return [] { return logReply(routerLog); };
}

void addRandomCases(std::vector<Hostile>& cases)
{
    for (quint32 seed : {1u, 2u, 3u}) {
        const std::string s = std::to_string(seed);
        cases.push_back({"RandomInsteadOfAll" + s,
                         randomAt("connect", seed, 64 * 1024, true),
                         {QStringLiteral("接続失敗")},
                         {}});
        cases.push_back({"RandomMidNegotiation" + s,
                         randomAt("negotiation", seed, 4096, false),
                         {writtenText},
                         plainLog()});
        cases.push_back({"RandomAfterPrompt" + s,
                         randomAt("prompt", seed, 4096, false),
                         {writtenText},
                         plainLog()});
        cases.push_back(
            {"RandomMidLog" + s, randomAt("log", seed, 64 * 1024, false), {writtenText}, [seed] {
                 QByteArray head = logReply(routerLog.mid(0, 15));
                 head.chop(4); // the prompt comes after the rest
                 return asText(head + checkedRandom(seed, 64 * 1024) +
                               logReply(routerLog.mid(15)).mid(2));
             }});
        // Silence ends it, and what came does not join up with the file, which keeps its bytes.
        cases.push_back({"RandomInsteadOfLog" + s,
                         randomAt("showlog", seed, 64 * 1024, true),
                         {QStringLiteral("ログが途中で途切れました-Kelmora.txtは変更していません")},
                         {}});
    }
}

void addStormCases(std::vector<Hostile>& cases)
{
    cases.push_back({"IacStormInNegotiation",
                     [](Options& o) { o.iacStormBytes = 1 << 20; },
                     {writtenText},
                     plainLog()});
    cases.push_back({"IacStormBeforeEveryReply",
                     [](Options& o) {
                         o.iacStormBytes = 64 * 1024;
                         o.iacStormLater = true;
                     },
                     {writtenText},
                     [] { return logReply(routerLog); }});
}

void addLongLineCases(std::vector<Hostile>& cases)
{
    constexpr qint64 tenMb = 10 * 1024 * 1024;
    cases.push_back({"LongLineBeforePrompt",
                     [](Options& o) { o.longLineBytes = tenMb; },
                     {writtenText},
                     [] { return logReply(routerLog, longLinePart(0, tenMb)); }});
    cases.push_back({"LongLineWithoutPrompt",
                     [](Options& o) {
                         o.longLineBytes = tenMb;
                         o.noPromptAfterLog = true;
                     },
                     {writtenText},
                     // Silence ends the log in the middle of the line: it is left out.
                     [] { return logReply(routerLog).chopped(4); }});
}

// Every reply in two writes: from the end, the offsets cut every inner place of "Password: "
// and, with the banner before it, of the prompt; from the start, of the bare prompts.
void addSplitCases(std::vector<Hostile>& cases)
{
    for (int at : {-9, -8, -7, -6, -5, -4, -3, -2, -1, 1, 2, 3}) {
        const std::string name = at < 0 ? "SplitBeforeLast" + std::to_string(-at)
                                        : "SplitAfterFirst" + std::to_string(at);
        cases.push_back({name,
                         [at](Options& o) {
                             o.splitReplyAt = at;
                             o.splitDelayMs = 20;
                         },
                         {writtenText},
                         plainLog()});
    }
}

// The router hangs up: the fetch ends in the disconnection, wherever it stood, and merges
// nothing, not even a log that was half there.
void addCloseCases(std::vector<Hostile>& cases)
{
    // The password, the three commands: how many of them the router has had at each moment.
    const int heard[] = {0, 0, -1, 1, 2, 3, 4, 4};
    const QStringList steps = hostileSteps();
    for (int i = 0; i < steps.size(); ++i) {
        const QString step = steps.at(i);
        QStringList statuses{endedText};
        if (step == "prompt")
            statuses << resetText; // the password may go out after the hang-up
        cases.push_back({"CloseAfter_" + step.toStdString(),
                         [step](Options& o) { o.closeAfter = step; },
                         statuses,
                         {},
                         heard[i]});
    }
}

std::vector<Hostile> allCases()
{
    std::vector<Hostile> cases;
    addRandomCases(cases);
    addStormCases(cases);
    addLongLineCases(cases);
    addSplitCases(cases);
    addCloseCases(cases);
    return cases;
}

class HostileRouter : public ::testing::TestWithParam<Hostile> {};

// Beyond what came in: the fixed cost of a fetch (the window's paint buffers, the socket's
// 1 MiB read, Qt's allocations) and a generous share per received byte. The simulator runs in
// this process and its records count too (a storm's commands cost it some 30 bytes per byte
// sent); the program's own peak is measured apart, in ProgramPeakTest.
constexpr qint64 fixedBytes = 48ll << 20;
constexpr qint64 perByte = 24;

TEST_P(HostileRouter, EndsByTheRulesAndLeavesTheFileWhole)
{
    const Hostile& c = GetParam();
    RouterForm rf;
    rf.sim.options().logLines = routerLog;
    c.set(rf.sim.options());
    ASSERT_TRUE(rf.start(1000, 100));
    rf.writeLogFile(oldFile);
    const qint64 before = ProcStatus::rssKib() * 1024;
    ASSERT_TRUE(ProcStatus::resetPeak());

    ASSERT_TRUE(rf.fetch()) << "status: " << rf.status().toStdString();
    const qint64 growth = ProcStatus::peakKib() * 1024 - before;

    EXPECT_TRUE(c.statuses.contains(rf.status())) << rf.status().toStdString();
    EXPECT_EQ(rf.form->fetch().FetchState(), FetchStateValue::Idle);
    EXPECT_TRUE(rf.ui.Button1->isEnabled());
    const QByteArray expected = c.received ? mergedFile(oldFile, c.received()) : oldFile;
    const QByteArray file = rf.logFile();
    EXPECT_EQ(file.size(), expected.size());
    EXPECT_TRUE(file == expected);
    if (c.received) {
        EXPECT_TRUE(rf.form->fetch().RecvStr() == c.received());
    }
    if (c.heard >= 0) {
        EXPECT_EQ(rf.sim.receivedLines().size(), c.heard);
    }
    RecordProperty("peakGrowth", std::to_string(growth));
    RecordProperty("received", std::to_string(rf.sim.sentTotal()));
    if (ProcStatus::memoryMeasurable) {
        EXPECT_LT(growth, fixedBytes + perByte * rf.sim.sentTotal())
            << "received " << rf.sim.sentTotal();
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, HostileRouter, ::testing::ValuesIn(allCases()),
                         [](const auto& info) { return info.param.name; });

} // namespace
