// The chunked reading of the old log against the plain line lists: line count, joined part, last
// lines and the joined form, for texts of every mix of line ends cut into chunks of every size.
#include "logfile/OldLog.h"
#include "logfile/LogLines.h"
#include "logfile/MergePlan.h"

#include <gtest/gtest.h>
#include <random>

namespace {

using Lines = QList<QByteArray>;

// The end of the leading lines that end in CR LF, by the line lists.
qint64 joinedEndOf(const QByteArray& text)
{
    qint64 end = 0;
    forEachLogLine(text, [&](qsizetype begin, qsizetype length, qsizetype next) {
        if (end == begin && next == begin + length + 2 && text[begin + length] == '\r')
            end = next;
    });
    return end;
}

// Texts whose line ends fall on and around chunk edges: a few letters, CRs and LFs, mostly CR LF.
QList<QByteArray> texts()
{
    QList<QByteArray> all{"", "a", "\r", "\n", "\r\n", "\n\r", "a\r\r\nb", "a\r\nb\rc\nd"};
    std::mt19937 random(20261220);
    for (int n = 0; n < 400; ++n) {
        QByteArray text;
        const int size = int(random() % 700);
        const int lone = int(random() % 4); // how often a lone CR or LF comes
        while (text.size() < size) {
            const unsigned r = random() % 40;
            text += r < 30                ? QByteArray(1, char('a' + r % 26))
                    : r < 38 || lone == 0 ? "\r\n"
                                          : QByteArray(1, r % 2 ? '\r' : '\n');
        }
        all << text;
    }
    return all;
}

TEST(OldLog, ChunkedCountMatchesTheLineLists)
{
    for (const QByteArray& text : texts()) {
        const Lines lines = splitLogLines(text);
        for (qint64 chunk : {64, 128, 1 << 20}) {
            SCOPED_TRACE(text.toHex(' ').toStdString() + " in chunks of " + std::to_string(chunk));
            const OldLogSource source = memorySource(text, chunk);
            const OldLogCount count = countOldLog(source);
            EXPECT_EQ(count.lines, lines.size());
            EXPECT_EQ(count.joinedEnd, joinedEndOf(text));
            const OldLogTail tail = tailOfOldLog(source);
            ASSERT_EQ(tail.count, std::min<qsizetype>(lines.size(), searchWindow));
            for (int k = 0; k < tail.count; ++k)
                EXPECT_EQ(readSpan(source, tail.lines[size_t(k)]), lines[lines.size() - 1 - k]);
        }
    }
}

// A big log is counted in several stretches of 64-byte blocks side by side; a CR LF pair cut
// by the edge between two stretches is still one line end.
TEST(OldLog, StretchesOfABigLogAddUp)
{
    for (const QByteArray& end : {QByteArray("\r\n"), QByteArray("\n"), QByteArray("\r")}) {
        QByteArray text;
        for (int n = 0; text.size() < (20 << 20); ++n)
            text += "2026/11/01 00:00:00: line " + QByteArray::number(n) + "\r\n";
        const qsizetype middle = text.indexOf("\r\n", text.size() / 2) + 2;
        text.insert(middle, "lone" + end);
        text.truncate(text.size() / 8192 * 8192); // two stretches of pages, the last line unended
        text.replace(text.size() / 2 - 1, 2, "\r\n");
        const OldLogCount count = countOldLog(memorySource(text));
        EXPECT_EQ(count.lines, splitLogLines(text).size());
        EXPECT_EQ(count.joinedEnd, joinedEndOf(text));
    }
}

// The plain reading of a whole text, a byte at a time: its lines and how far it is joined.
OldLogCount countWhole(QByteArrayView text)
{
    OldLogCount count;
    bool joined = true;
    for (qsizetype at = 0; at < text.size();) {
        qsizetype end = at;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        ++count.lines;
        if (end == text.size())
            break;
        const bool crLf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
        at = end + (crLf ? 2 : 1);
        joined = joined && crLf;
        if (joined)
            count.joinedEnd = at;
    }
    return count;
}

// Sizes just past a page edge of every stretch once left the last bytes of a big log unread:
// a single line's LF, so that the file counted as empty and was replaced by the fetch.
TEST(OldLog, EveryByteOfABigLogIsCounted)
{
    for (qsizetype size : {qsizetype(8388609), qsizetype(12582914), qsizetype(67108879)}) {
        for (const QByteArray& end : {QByteArray("\n"), QByteArray("\r\n")}) {
            SCOPED_TRACE(std::to_string(size) + (end == "\n" ? " ending in LF" : ""));
            const QByteArray text = QByteArray(size - end.size(), 'x') + end;
            const OldLogCount count = countOldLog(memorySource(text));
            EXPECT_EQ(count.lines, 1);
            EXPECT_EQ(count.joinedEnd, end == "\n" ? 0 : size);
        }
    }
}

// Random sizes from 8 to 70 MiB, half of them a few bytes past a multiple of the stretches'
// pages: the count and the merge's decision match the plain reading of the whole text.
TEST(OldLog, BigLogsOfRandomSizesMatchTheWholeReading)
{
    constexpr qsizetype mib = qsizetype(1) << 20;
    std::mt19937_64 random(20261220);
    QByteArray base;
    base.reserve(70 * mib);
    for (int n = 0; base.size() < 70 * mib; ++n)
        base += "2026/11/01 00:00:00: PP[01] line " + QByteArray::number(n) +
                (random() % 5000 == 0 ? "\n" : "\r\n");
    const QByteArray anchor = "2026/12/18 09:00:01: PP[01] up";
    const QByteArray tail = "\n" + anchor + "\r\n> \r\n";
    const QByteArray received = anchor + "\r\n2026/12/18 09:10:00: PP[01] down\r\n> ";
    for (int round = 0; round < 16; ++round) {
        qsizetype size = 8 * mib + qsizetype(random() % quint64(62 * mib));
        if (round % 2 == 0) {
            const qsizetype unit = std::clamp<qsizetype>(size / (4 * mib), 1, 16) * 4096;
            size = size / unit * unit + 1 + qsizetype(random() % 15);
        }
        SCOPED_TRACE(size);
        const QByteArray old = QByteArray::fromRawData(base.constData(), size - tail.size()) + tail;
        const OldLogCount whole = countWhole(old);
        const OldLogCount count = countOldLog(memorySource(old));
        EXPECT_EQ(count.lines, whole.lines);
        EXPECT_EQ(count.joinedEnd, whole.joinedEnd);
        const MergePlan plan = planMerge(old, received);
        EXPECT_EQ(plan.oldLines, whole.lines);
        EXPECT_EQ(plan.oldJoinedEnd, whole.joinedEnd);
        EXPECT_EQ(plan.oldKeepEnd, old.size() - tail.size() + 1);
        EXPECT_FALSE(plan.separator);
        EXPECT_EQ(plan.resultLines, whole.lines - 2 + 3);
        ASSERT_GE(plan.trace.size(), 2);
        EXPECT_EQ(plan.trace[1], QByteArray::number(whole.lines - 2));
    }
}

TEST(OldLog, JoinedWriterGivesTheJoinedLinesWhereverThePiecesEnd)
{
    std::mt19937 random(1);
    for (const QByteArray& text : texts()) {
        QByteArray joined;
        const SliceSink out = [&](QByteArrayView slice) { joined.append(slice); };
        JoinedWriter writer(out);
        for (qsizetype at = 0; at < text.size();) {
            const qsizetype piece = std::min<qsizetype>(1 + random() % 9, text.size() - at);
            writer.add(QByteArrayView(text).sliced(at, piece));
            at += piece;
        }
        writer.finish();
        EXPECT_EQ(joined, joinLogLines(splitLogLines(text))) << text.toHex(' ').constData();
    }
}

} // namespace
