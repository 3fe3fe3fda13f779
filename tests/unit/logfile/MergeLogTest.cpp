// MergeLog against a real file in a temporary current directory: result bytes and trace lines.
#include "logfile/MergeLog.h"
#include "LogFileTesting.h"
#include "logfile/LogLines.h"
#include "logfile/MergePlan.h"
#include "platform/Cp932.h"
#include "platform/Failure.h"

#include <optional>

namespace {

using Lines = QList<QByteArray>;

const QByteArray P = "RTA50i Rev.4.00.46 (Tue Jan 10 18:05:26 2006)";
const QByteArray L1 = "2026/12/18 09:00:01: PP[01] Rejected at IN(1) filter";
const QByteArray L2 = "2026/12/18 09:05:12: PP[01] PPPoE Connect";
const QByteArray L3 = "2026/12/19 10:00:00: Logout from TELNET: 192.168.0.2";
const QByteArray L4 = "2026/12/20 01:02:03: Restart by reload command";
const QByteArray prompt = "> ";
const QByteArray sep(40, '=');

QByteArray crlf(const Lines& lines)
{
    return joinLogLines(lines);
}
// The received text ends on the prompt, without a line end of its own.
QByteArray received(const Lines& lines)
{
    return crlf(lines).chopped(2);
}

Lines found(int i, const QByteArray& anchor, int j)
{
    return {"===",
            QByteArray::number(i),
            anchor,
            "===",
            cp932Text("旧ログ検索成功"),
            cp932Text("新ログ検索成功"),
            QByteArray::number(j)};
}
Lines missed(int i, const QByteArray& anchor)
{
    return {"===", QByteArray::number(i),       anchor,
            "===", cp932Text("旧ログ検索成功"), cp932Text("新ログ検索失敗")};
}
Lines undated()
{
    return {cp932Text("旧ログに有効な日付が見つかりません"), cp932Text("新ログ検索失敗")};
}

class MergeLogTest : public InTempDir {
protected:
    // Merges into Kelmora.txt; returns the trace it wrote.
    QByteArray merge(const QByteArray& text)
    {
        Trace trace;
        MergeLog(text, trace);
        return trace.text();
    }
};

TEST_F(MergeLogTest, ThreeFetchesOfTheWorkedExample)
{
    EXPECT_EQ(merge(received({P, L1, L2, prompt})), QByteArray());
    EXPECT_EQ(readBytes("Kelmora.txt"), crlf({P, L1, L2, prompt}));

    EXPECT_EQ(merge(received({P, L1, L2, L3, prompt})), crlf(found(2, L2, 2)));
    EXPECT_EQ(readBytes("Kelmora.txt"), crlf({P, L1, L2, L3, prompt}));

    EXPECT_EQ(merge(received({P, L4, prompt})), crlf(missed(3, L3)));
    EXPECT_EQ(readBytes("Kelmora.txt"), crlf({P, L1, L2, L3, prompt, sep, P, L4, prompt}));
}

struct EdgeCase {
    const char* name;
    std::optional<QByteArray> file; // nullopt: no file
    QByteArray text;
    QByteArray result;
    Lines trace;
};

TEST_F(MergeLogTest, EdgeCases)
{
    const Lines nineUndated{"a", "b", "c", "d", "e", "f", "g", "h", "i"};
    const QByteArray cut = L3.first(19);
    const EdgeCase cases[] = {
        {"missing file", std::nullopt, received({P, L1, prompt}), crlf({P, L1, prompt}), {}},
        {"missing file, nothing received", std::nullopt, "", "", {}},
        {"empty file", "", "a\nb", "a\r\nb\r\n", {}},
        {"lone line ends received",
         std::nullopt,
         "a\nb\rc\n\rd",
         crlf({"a", "b", "c", "", "d"}),
         {}},
        {"anchor, nothing received", crlf({L1, prompt}), "", crlf({L1, prompt, sep}),
         missed(0, L1)},
        {"anchor twice in the new log", crlf({P, L1, L2, prompt}),
         received({L1, L2, L1, L2, L3, prompt}), crlf({P, L1, L2, L1, L2, L3, prompt}),
         found(2, L2, 1)},
        {"nothing new", crlf({P, L1, L2, prompt}), received({P, L1, L2, prompt}),
         crlf({P, L1, L2, prompt}), found(2, L2, 2)},
        {"anchor gone from the router", crlf({P, L1, prompt}), received({P, L2, prompt}),
         crlf({P, L1, prompt, sep, P, L2, prompt}), missed(1, L1)},
        {"no dated line among the last ten", crlf(Lines{L1} + nineUndated + Lines{"j"}),
         received({L1, L2}), crlf(Lines{L1} + nineUndated + Lines{"j", sep, L1, L2}), undated()},
        {"dated line is the tenth from the end", crlf(Lines{L1} + nineUndated), received({L1, L2}),
         crlf({L1, L2}), found(0, L1, 0)},
        {"short file without a dated line", crlf({"a", prompt}), "c", crlf({"a", prompt, sep, "c"}),
         undated()},
        {"trailing blank is not equal", crlf({L1}), crlf({L1 + " ", L2}),
         crlf({L1, sep, L1 + " ", L2}), missed(0, L1)},
        {"letter case is not equal", crlf({L3}), crlf({L3.toLower()}),
         crlf({L3, sep, L3.toLower()}), missed(0, L3)},
        {"file's last line without line end", P + "\r\n" + L1, crlf({L1, L2}), crlf({P, L1, L2}),
         found(1, L1, 0)},
        {"lone line ends in the file, anchor found", "a\r" + L1 + "\nx", L1 + "\ny",
         crlf({"a", L1, "y"}), found(1, L1, 0)},
        {"lone line ends in the file kept whole", "a\rb\n\r", "c", crlf({"a", "b", "", sep, "c"}),
         undated()},
        {"cut dated line meets the whole line", crlf({P, cut}), received({P, L3, prompt}),
         crlf({P, cut, sep, P, L3, prompt}), missed(1, cut)},
        {"cut dated line meets the same cut", crlf({P, cut}), received({P, cut}), crlf({P, cut}),
         found(1, cut, 1)},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove("Kelmora.txt");
        if (c.file)
            writeBytes("Kelmora.txt", *c.file);
        EXPECT_EQ(merge(c.text), crlf(c.trace));
        EXPECT_EQ(readBytes("Kelmora.txt"), c.result);
        EXPECT_EQ(entries(), QStringList{"Kelmora.txt"});
    }
}

TEST_F(MergeLogTest, CountsLinesForTheCaller)
{
    Trace trace;
    writeBytes("Kelmora.txt", crlf({P, L1, L2, prompt}));
    const MergeOutcome outcome = MergeLog(received({L2, L3, L4, prompt}), trace);
    EXPECT_EQ(outcome.oldLines, 4);
    EXPECT_EQ(outcome.resultLines, 6);
}

// Multi-megabyte prefixes, in joined form and not, come out byte for byte.
TEST_F(MergeLogTest, LargeFileKeepsEveryByteBeforeTheAnchor)
{
    for (const QByteArray& lineEnd : {QByteArray("\r\n"), QByteArray("\n")}) {
        QByteArray old;
        for (int n = 0; old.size() < (3 << 20); ++n)
            old += "2026/11/01 00:00:00: line " + QByteArray::number(n) + lineEnd;
        old += L1 + lineEnd + prompt + lineEnd;
        writeBytes("Kelmora.txt", old);
        const Lines oldLines = splitLogLines(old);
        merge(received({L1, L2, prompt}));
        EXPECT_EQ(readBytes("Kelmora.txt"),
                  crlf(oldLines.first(oldLines.size() - 2) + Lines{L1, L2, prompt}));
    }
}

// One 8 MiB line and its LF: counted in two stretches whose pages ended a byte short, it once
// read as an empty log and was replaced by the fetch.
TEST_F(MergeLogTest, ABigLogJustPastAPageEdgeKeepsItsLastLine)
{
    const QByteArray line(8388608, 'x');
    writeBytes("Kelmora.txt", line + "\n");
    const QByteArray text = received({L2, L3, prompt});
    EXPECT_EQ(merge(text), crlf(undated()));
    const QByteArray expected = crlf({line, sep}) + crlf({L2, L3, prompt});
    EXPECT_EQ(readBytes("Kelmora.txt").size(), expected.size());
    EXPECT_TRUE(readBytes("Kelmora.txt") == expected);
}

// Lines of exactly size bytes (at least 2), each ended by lineEnd, the last by CR LF.
QByteArray padding(qsizetype size, const QByteArray& lineEnd)
{
    QByteArray lines;
    for (int n = 0; size - lines.size() > 100; ++n)
        lines += "2026/11/01 00:00:00: padding " + QByteArray::number(n) + lineEnd;
    return lines + QByteArray(size - lines.size() - 2, 'x') + "\r\n";
}

// The kept part is shared or copied by whole blocks and the rest apart: an anchor at every
// offset around a block boundary, after a part in joined form or with LF-only lines in it,
// keeps every byte before it.
TEST_F(MergeLogTest, AnchorAroundABlockBoundaryKeepsEveryByte)
{
    const QByteArray text = received({L1, L2, prompt});
    for (qsizetype boundary : {qsizetype(4096), qsizetype(16) << 12}) {
        for (qsizetype offset = boundary - 3; offset <= boundary + 3; ++offset) {
            for (const QByteArray& lineEnd : {QByteArray("\r\n"), QByteArray("\n")}) {
                SCOPED_TRACE(std::to_string(offset) + (lineEnd == "\n" ? " with LF lines" : ""));
                const QByteArray kept = padding(offset, lineEnd);
                writeBytes("Kelmora.txt", kept + crlf({L1, prompt}));
                merge(text);
                EXPECT_EQ(readBytes("Kelmora.txt"),
                          crlf(splitLogLines(kept) + Lines{L1, L2, prompt}));
            }
        }
    }
}

// Files of a few MB, of odd sizes, counted in several stretches of uncached pages, give the
// same bytes as any other.
TEST_F(MergeLogTest, UncachedFileKeepsEveryByteBeforeTheAnchor)
{
    const QByteArray text = received({L1, L2, prompt});
    for (qsizetype size : {qsizetype(5) << 20, (qsizetype(9) << 20) + 4097}) {
        for (const QByteArray& lineEnd : {QByteArray("\r\n"), QByteArray("\n")}) {
            SCOPED_TRACE(std::to_string(size) + (lineEnd == "\n" ? " with LF lines" : ""));
            const QByteArray kept = padding(size, lineEnd);
            writeUncached("Kelmora.txt", kept + crlf({L1, prompt}));
            Trace trace;
            const MergeOutcome outcome = MergeLog(text, trace);
            const Lines keptLines = splitLogLines(kept);
            EXPECT_EQ(readBytes("Kelmora.txt"), crlf(keptLines + Lines{L1, L2, prompt}));
            EXPECT_EQ(trace.text(), crlf(found(int(keptLines.size()), L1, 0)));
            EXPECT_EQ(outcome.oldLines, keptLines.size() + 2);
        }
    }
}

TEST_F(MergeLogTest, CurrentDirectoryAtTheCallDecidesTheFile)
{
    QDir().mkdir("one");
    QDir().mkdir("two");
    QDir::setCurrent("one");
    merge(received({L1, prompt}));
    QDir::setCurrent("../two");
    merge(received({L2, prompt}));
    QDir::setCurrent("..");
    EXPECT_EQ(readBytes("one/Kelmora.txt"), crlf({L1, prompt}));
    EXPECT_EQ(readBytes("two/Kelmora.txt"), crlf({L2, prompt}));
    Trace trace;
    MergeLog(received({L3}), trace, "one/other.txt");
    EXPECT_EQ(readBytes("one/other.txt"), crlf({L3}));
}

// A log that ended by silence may be only its start: it joins up, or it leaves the file alone
// (traced, nothing written); a whole log that does not join up gets the separator as ever.
TEST_F(MergeLogTest, APartialLogMergesOnlyWhereItJoinsUp)
{
    struct Case {
        Lines received;
        ReceivedLog kind;
        bool written;
        Lines result;
        Lines trace;
    };
    const Lines old = {P, L1, L2, prompt};
    const Case cases[] = {
        {{L2, L3}, ReceivedLog::MaybePartial, true, {P, L1, L2, L3}, found(2, L2, 0)},
        {{P, L1}, ReceivedLog::MaybePartial, false, old, missed(2, L2)},
        {{P, L1}, ReceivedLog::Whole, true, old + Lines{sep, P, L1}, missed(2, L2)},
    };
    for (const Case& c : cases) {
        writeBytes("Kelmora.txt", crlf(old));
        Trace trace;
        const MergeOutcome outcome =
            MergeLog(crlf(c.received), trace, QStringLiteral("Kelmora.txt"), c.kind);
        EXPECT_EQ(outcome.written, c.written);
        EXPECT_EQ(readBytes("Kelmora.txt"), crlf(c.result));
        EXPECT_EQ(outcome.resultLines - outcome.oldLines, c.result.size() - old.size());
        // The decision is traced whether or not the file takes the log.
        EXPECT_EQ(trace.text(), crlf(c.trace));
        EXPECT_EQ(QDir().entryList(QDir::Files), QStringList{"Kelmora.txt"});
    }
}

TEST_F(MergeLogTest, UnreadableEntryFailsAndStays)
{
    QDir().mkdir("Kelmora.txt");
    Trace trace;
    try {
        MergeLog(received({L1}), trace);
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message(),
                  QStringLiteral("ログファイル「Kelmora.txt」を読み込めません: Is a directory"));
    }
    EXPECT_TRUE(QFileInfo("Kelmora.txt").isDir());
    EXPECT_EQ(trace.text(), QByteArray());
}

} // namespace
