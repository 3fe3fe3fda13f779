// The generated log: dated lines, documentation addresses only, the same lines for a seed.
#include "tools/router-sim/LogGenerator.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Checks the log generator through its own functions: generateLogLines makes a log from a start
// time and a seed, continueLogLines extends one, and logLineTime reads a stamp back. dated() looks
// at the separators without using logLineTime, so a mistake shared by writer and reader would
// still show. Exact text is pinned for the default seed; the other tests check order, addresses
// and repeatability.
bool dated(const QByteArray& line)
{
    // The stamp's separators at bytes 5, 8, 11, 14 and 17, which is what the merge looks for.
    return line.size() >= 17 && line[4] == '/' && line[7] == '/' && line[10] == ' ' &&
           line[13] == ':' && line[16] == ':';
}

TEST(LogLines, AreDatedInOrderAndUseDocumentationAddressesOnly)
{
    const QList<QByteArray> lines = generateLogLines(2000);
    // Left unanchored to find every address within a line, while the pattern below is anchored so
    // that the whole address must lie in a documentation range.
    const QRegularExpression address(R"((\d+)\.(\d+)\.(\d+)\.(\d+))");
    const QRegularExpression documentation(R"(^(192\.0\.2|198\.51\.100|203\.0\.113)\.\d+$)");
    QDateTime previous = defaultLogStart();
    for (const QByteArray& line : lines) {
        ASSERT_TRUE(dated(line)) << line.constData();
        // A stamp such as 2026/12/01 10:01:26 takes 19 bytes, so the separator starts at index 19.
        EXPECT_EQ(line.mid(19, 2), ": ") << line.constData();
        const auto time = logLineTime(line);
        ASSERT_TRUE(time.has_value()) << line.constData();
        // Strictly later, so two lines may not share a second. The first line is held against the
        // default start itself.
        EXPECT_GT(*time, previous) << line.constData();
        previous = *time;
        auto it = address.globalMatch(QString::fromLatin1(line));
        while (it.hasNext()) {
            const QString found = it.next().captured(0);
            EXPECT_TRUE(documentation.match(found).hasMatch()) << line.constData();
        }
    }
}

TEST(LogLines, ShowTheRoutersMessageKinds)
{
    const QByteArray all = generateLogLines(500).join('\n');
    for (const char* kind : {"[INSPECT] LAN2[in][", "Rejected at IN(1011) filter", "PP[01] ",
                             "Logined from TELNET: ", "[DHCPD] LAN1"})
        EXPECT_TRUE(all.contains(kind)) << kind;
}

TEST(LogLines, AreTheSameForASeedAndDifferForAnother)
{
    EXPECT_EQ(generateLogLines(50, defaultLogStart(), 7),
              generateLogLines(50, defaultLogStart(), 7));
    EXPECT_NE(generateLogLines(50, defaultLogStart(), 7),
              generateLogLines(50, defaultLogStart(), 8));
}

// Pinned, so that a change of compiler or library cannot change the demo's log unnoticed.
TEST(LogLines, FirstLinesOfTheDefaultSeed)
{
    EXPECT_EQ(generateLogLines(3),
              (QList<QByteArray>{"2026/12/01 10:01:26: [INSPECT] LAN2[in][100001] UDP "
                                 "203.0.113.229:12287 > 198.51.100.2:110 (2026/12/01 10:01:15)",
                                 "2026/12/01 10:02:08: LAN1 Rejected at OUT(2010) filter UDP "
                                 "192.0.2.50:137 > 203.0.113.110:137",
                                 "2026/12/01 10:02:55: LAN2 Rejected at IN(1011) filter TCP "
                                 "203.0.113.41:44326 > 198.51.100.2:445"}));
}

TEST(LogLines, ContinueAfterTheLastDatedLine)
{
    // The last entry carries no stamp, so the time has to come from the one before it. Starting
    // again from the default, 1 December, would fail the comparison below.
    const QList<QByteArray> log{"2026/12/24 23:59:50: PP[01] Connected", "> "};
    const QList<QByteArray> more = continueLogLines(log, 3, 5);
    ASSERT_EQ(more.size(), 3);
    EXPECT_GT(*logLineTime(more.first()), *logLineTime(log.first()));
    // With nothing to continue, the result equals a new log from the default start with the same
    // seed.
    EXPECT_EQ(continueLogLines({}, 2, 5), generateLogLines(2, defaultLogStart(), 5));
}

TEST(LogLines, LineTimeNeedsAStamp)
{
    EXPECT_FALSE(logLineTime("> ").has_value());
    // The separators are all in place here, but there is no month 13, so the right shape alone is
    // not enough.
    EXPECT_FALSE(logLineTime("2026/13/01 10:00:00: x").has_value());
    EXPECT_EQ(logLineTime("2026/12/01 10:00:05: x")->toSecsSinceEpoch(),
              defaultLogStart().toSecsSinceEpoch() + 5);
}

} // namespace
