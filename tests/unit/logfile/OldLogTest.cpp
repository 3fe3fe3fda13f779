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
