// Finding the anchor line and its equal in the received text, without copying a line.
#include "logfile/MergePlan.h"

#include "logfile/LogLines.h"
#include "platform/Cp932.h"

#include <array>

namespace
{

constexpr int searchWindow = 10;
constexpr char separatorLine[] = "========================================\r\n";

struct Span {
    qsizetype begin = 0;
    qsizetype length = 0;
};

// One pass over the old log: its line count, its last lines and how far it is in joined form.
struct OldScan {
    qsizetype lines = 0;
    qsizetype joinedEnd = 0;
    bool joined = true;
    std::array<Span, searchWindow> last{};
};

OldScan scanOld(QByteArrayView text)
{
    OldScan scan;
    forEachLogLine(text, [&](qsizetype begin, qsizetype length, qsizetype next) {
        scan.last[scan.lines % searchWindow] = {begin, length};
        ++scan.lines;
        if (scan.joined && next == begin + length + 2 && text[begin + length] == '\r')
            scan.joinedEnd = next;
        else
            scan.joined = false;
    });
    return scan;
}

struct Found {
    qsizetype index = -1;
    qsizetype begin = 0;
};

Found findAnchor(const OldScan& scan, QByteArrayView text)
{
    const qsizetype examined = std::min<qsizetype>(scan.lines, searchWindow);
    for (qsizetype k = 1; k <= examined; ++k) {
        const qsizetype index = scan.lines - k;
        const Span& span = scan.last[index % searchWindow];
        if (isLogDateLine(text.sliced(span.begin, span.length)))
            return {index, span.begin};
    }
    return {};
}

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

MergePlan planMerge(QByteArrayView oldLog, QByteArrayView received)
{
    const OldScan scan = scanOld(oldLog);
    MergePlan plan;
    plan.oldLines = scan.lines;
    plan.oldJoinedEnd = scan.joinedEnd;
    if (scan.lines == 0) {
        plan.resultLines = countLines(received);
        return plan;
    }
    const Found anchor = findAnchor(scan, oldLog);
    qsizetype newLines = 0;
    if (anchor.index >= 0) {
        const Span& span = scan.last[anchor.index % searchWindow];
        const QByteArrayView anchorLine = oldLog.sliced(span.begin, span.length);
        plan.trace = {"===", QByteArray::number(anchor.index), anchorLine.toByteArray(),
                      "===", sj("旧ログ検索成功")};
        const Found equal = findEqual(received, anchorLine, newLines);
        if (equal.index >= 0) {
            plan.trace << sj("新ログ検索成功") << QByteArray::number(equal.index);
            plan.oldKeepEnd = anchor.begin;
            plan.newFrom = equal.begin;
            plan.resultLines = anchor.index + newLines - equal.index;
            return plan;
        }
    } else {
        plan.trace << sj("旧ログに有効な日付が見つかりません");
        newLines = countLines(received);
    }
    plan.trace << sj("新ログ検索失敗");
    plan.oldKeepEnd = oldLog.size();
    plan.separator = true;
    plan.resultLines = scan.lines + 1 + newLines;
    return plan;
}

void emitJoined(QByteArrayView text, const SliceSink& out)
{
    // Every line starts where the one before it ended, so a run is extended until a line needs
    // its line end rewritten.
    qsizetype runBegin = 0;
    qsizetype runEnd = 0;
    auto flush = [&] {
        if (runEnd > runBegin)
            out(text.sliced(runBegin, runEnd - runBegin));
    };
    forEachLogLine(text, [&](qsizetype begin, qsizetype length, qsizetype next) {
        const bool endsInCrLf = next == begin + length + 2 && text[begin + length] == '\r';
        if (endsInCrLf) {
            runEnd = next;
            return;
        }
        flush();
        out(text.sliced(begin, length));
        out(QByteArrayView("\r\n", 2));
        runBegin = runEnd = next;
    });
    flush();
}

void emitMerged(const MergePlan& plan, QByteArrayView oldLog, QByteArrayView received,
                const SliceSink& out)
{
    const QByteArrayView kept = oldLog.first(plan.oldKeepEnd);
    if (plan.oldKeepEnd <= plan.oldJoinedEnd) {
        if (!kept.isEmpty())
            out(kept);
    } else {
        emitJoined(kept, out);
    }
    if (plan.separator)
        out(QByteArrayView(separatorLine, sizeof separatorLine - 1));
    emitJoined(received.sliced(plan.newFrom), out);
}

QByteArray mergedText(const MergePlan& plan, QByteArrayView oldLog, QByteArrayView received)
{
    QByteArray text;
    emitMerged(plan, oldLog, received, [&](QByteArrayView slice) { text.append(slice); });
    return text;
}
