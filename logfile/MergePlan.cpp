// Finding the anchor line and its equal in the received text, reading the old log in chunks.
#include "logfile/MergePlan.h"

#include "logfile/LogLines.h"
#include "platform/Cp932.h"

#include <vector>

namespace {

constexpr char separatorLine[] = "========================================\r\n";

struct Anchor {
    qint64 index = -1;
    LineSpan span;
};

// The dated line nearest to the end among the last ten; only the first 17 bytes of each line
// decide, so no long line is read whole until it is the anchor.
Anchor findAnchor(const OldLogSource& oldLog, const OldLogTail& tail, qint64 lines)
{
    char head[17];
    for (int k = 0; k < tail.count; ++k) {
        const LineSpan span = tail.lines[size_t(k)];
        const qint64 n = std::min<qint64>(span.length, sizeof head);
        if (n == sizeof head && oldLog.read(span.begin, head, n) == n &&
            IsLogDateLine(QByteArrayView(head, n)))
            return {lines - 1 - k, span};
    }
    return {};
}

struct Found {
    qsizetype index = -1;
    qsizetype begin = 0;
};

// The first line of text equal to line, byte for byte; also counts all lines of text.
Found findEqual(QByteArrayView text, QByteArrayView line, qsizetype& lines)
{
    Found found;
    lines = 0;
    forEachLogLine(text, [&](qsizetype begin, qsizetype length, qsizetype) {
        if (found.index < 0 && text.sliced(begin, length) == line)
            found = {lines, begin};
        ++lines;
    });
    return found;
}

qsizetype countLines(QByteArrayView text)
{
    qsizetype lines = 0;
    forEachLogLine(text, [&](qsizetype, qsizetype, qsizetype) { ++lines; });
    return lines;
}

} // namespace

MergePlan planMerge(const OldLogSource& oldLog, QByteArrayView received,
                    std::optional<OldLogCount> known)
{
    const OldLogCount count = known ? *known : countOldLog(oldLog);
    MergePlan plan;
    plan.oldLines = count.lines;
    plan.oldJoinedEnd = count.joinedEnd;
    if (count.lines == 0) {
        plan.resultLines = countLines(received);
        return plan;
    }
    const Anchor anchor = findAnchor(oldLog, tailOfOldLog(oldLog), count.lines);
    qsizetype newLines = 0;
    if (anchor.index >= 0) {
        const QByteArray anchorLine = readSpan(oldLog, anchor.span);
        plan.trace = {"===", QByteArray::number(anchor.index), anchorLine,
                      "===", cp932Text("旧ログ検索成功")};
        const Found equal = findEqual(received, anchorLine, newLines);
        if (equal.index >= 0) {
            plan.trace << cp932Text("新ログ検索成功") << QByteArray::number(equal.index);
            plan.oldKeepEnd = anchor.span.begin;
            plan.newFrom = equal.begin;
            plan.resultLines = anchor.index + newLines - equal.index;
            return plan;
        }
    } else {
        plan.trace << cp932Text("旧ログに有効な日付が見つかりません");
        newLines = countLines(received);
    }
    plan.trace << cp932Text("新ログ検索失敗");
    plan.oldKeepEnd = oldLog.size;
    plan.separator = true;
    plan.resultLines = count.lines + 1 + newLines;
    return plan;
}

MergePlan planMerge(const QByteArray& oldLog, QByteArrayView received)
{
    return planMerge(memorySource(oldLog), received);
}

void JoinedWriter::add(QByteArrayView piece)
{
    const char* p = piece.data();
    const char* const end = p + piece.size();
    if (skipLf_ && p < end && *p == '\n')
        ++p;
    skipLf_ = false;
    // Every line starts where the one before it ended, so a run is extended until a line needs
    // its line end rewritten.
    const char* run = p;
    while (p < end) {
        const char* stop = findLineEnd(p, end);
        if (stop == end)
            break;
        if (*stop == '\r' && stop + 1 < end && stop[1] == '\n') {
            p = stop + 2;
            continue;
        }
        if (stop > run)
            out_(QByteArrayView(run, stop - run));
        out_(QByteArrayView("\r\n", 2));
        skipLf_ = *stop == '\r' && stop + 1 == end; // its LF may start the next piece
        p = run = stop + 1;
    }
    if (end > run)
        out_(QByteArrayView(run, end - run));
    if (!piece.isEmpty())
        inLine_ = piece.back() != '\r' && piece.back() != '\n';
}

void JoinedWriter::finish()
{
    if (inLine_)
        out_(QByteArrayView("\r\n", 2));
    inLine_ = skipLf_ = false;
}

void emitJoined(QByteArrayView text, const SliceSink& out)
{
    JoinedWriter joined(out);
    joined.add(text);
    joined.finish();
}

void emitMerged(const MergePlan& plan, const OldLogSource& oldLog, QByteArrayView received,
                const MergeSink& sink)
{
    const qint64 joinedEnd = std::min<qint64>(plan.oldKeepEnd, plan.oldJoinedEnd);
    if (joinedEnd > 0)
        sink.copyOld(0, joinedEnd);
    if (plan.oldKeepEnd > joinedEnd) {
        // A file edited by hand: the rest of the kept part is rewritten a chunk at a time.
        JoinedWriter joined(sink.write);
        std::vector<char> buffer(size_t(std::min<qint64>(oldLog.chunk, plan.oldKeepEnd)));
        for (qint64 at = joinedEnd; at < plan.oldKeepEnd;) {
            const qint64 want = std::min<qint64>(qint64(buffer.size()), plan.oldKeepEnd - at);
            const qint64 got = oldLog.read(at, buffer.data(), want);
            joined.add(QByteArrayView(buffer.data(), got));
            at += got;
            if (got < want)
                break;
        }
        joined.finish();
    }
    if (plan.separator)
        sink.write(QByteArrayView(separatorLine, sizeof separatorLine - 1));
    emitJoined(received.sliced(plan.newFrom), sink.write);
}

QByteArray mergedText(const MergePlan& plan, const QByteArray& oldLog, QByteArrayView received)
{
    QByteArray text;
    const SliceSink append = [&](QByteArrayView slice) { text.append(slice); };
    emitMerged(
        plan, memorySource(oldLog), received,
        {[&](qint64 offset, qint64 length) { append(oldLog.sliced(offset, length)); }, append});
    return text;
}
