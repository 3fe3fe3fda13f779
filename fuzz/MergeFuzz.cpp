// Fuzzes the line split and the merge on an old log and a received text held in memory: the
// merged bytes always split into the lines the merge's rule gives.
#include "FuzzCheck.h"
#include "logfile/LogLines.h"
#include "logfile/MergePlan.h"
#include "platform/Cp932.h"

namespace {

using Lines = QList<QByteArray>;

// The split read byte by byte: CR, LF or CR LF ends a line, a final line end adds none.
Lines referenceSplit(const QByteArray& text)
{
    Lines lines;
    qsizetype i = 0;
    while (i < text.size()) {
        QByteArray line;
        while (i < text.size() && text[i] != '\r' && text[i] != '\n')
            line += text[i++];
        lines << line;
        if (i < text.size() && text[i] == '\r')
            ++i;
        if (i < text.size() && text[i] == '\n')
            ++i;
    }
    return lines;
}

struct Expected {
    Lines lines;
    Lines trace;
};

// The merge on line lists: the anchor among the last ten old lines, its first equal new line.
Expected referenceMerge(const Lines& old, const Lines& received)
{
    if (old.isEmpty())
        return {received, {}};
    const QByteArray separator(40, '=');
    for (qsizetype k = 1; k <= std::min<qsizetype>(10, old.size()); ++k) {
        const qsizetype i = old.size() - k;
        if (!IsLogDateLine(old[i]))
            continue;
        Lines trace{"===", QByteArray::number(i), old[i], "===", cp932Text("旧ログ検索成功")};
        const qsizetype j = received.indexOf(old[i]);
        if (j >= 0)
            return {old.first(i) + received.sliced(j),
                    trace << cp932Text("新ログ検索成功") << QByteArray::number(j)};
        return {old + Lines{separator} + received, trace << cp932Text("新ログ検索失敗")};
    }
    return {old + Lines{separator} + received,
            {cp932Text("旧ログに有効な日付が見つかりません"), cp932Text("新ログ検索失敗")}};
}

void checkSplit(const QByteArray& text, const Lines& lines)
{
    FUZZ_CHECK(lines == referenceSplit(text));
    // The joined form holds the same lines, and joining it again changes nothing.
    const QByteArray joined = joinLogLines(lines);
    FUZZ_CHECK(splitLogLines(joined) == lines);
    FUZZ_CHECK(joinLogLines(splitLogLines(joined)) == joined);
}

} // namespace

// The input is the old log, a NUL, and the received text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> fields = fuzzFields(fuzzBytes(data, size), 2);
    const QByteArray oldLog = fields.value(0);
    const QByteArray received = fields.value(1);
    const Lines oldLines = splitLogLines(oldLog);
    const Lines newLines = splitLogLines(received);
    checkSplit(oldLog, oldLines);
    checkSplit(received, newLines);

    const Expected expected = referenceMerge(oldLines, newLines);
    const MergePlan plan = planMerge(oldLog, received);
    const QByteArray merged = mergedText(plan, oldLog, received);
    FUZZ_CHECK(splitLogLines(merged) == expected.lines);
    FUZZ_CHECK(merged == joinLogLines(expected.lines));
    FUZZ_CHECK(plan.trace == expected.trace);
    FUZZ_CHECK(plan.oldLines == oldLines.size());
    FUZZ_CHECK(plan.resultLines == expected.lines.size());
    // Read in the smallest chunks, every line end falls on a chunk edge somewhere.
    const MergePlan chunked = planMerge(memorySource(oldLog, 64), received);
    FUZZ_CHECK(chunked.trace == plan.trace && chunked.oldKeepEnd == plan.oldKeepEnd &&
               chunked.oldJoinedEnd == plan.oldJoinedEnd && chunked.oldLines == plan.oldLines);
    return 0;
}
