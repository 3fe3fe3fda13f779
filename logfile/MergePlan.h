// The merge decided on views: which bytes of the old log and of the received text make the result.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <functional>

// The result is the old log's lines before oldKeepEnd, then the separator line if asked for,
// then the received text's lines from newFrom on, all joined with CR LF.
struct MergePlan {
    qsizetype oldKeepEnd = 0;   // byte offset into the old log, at a line start or its end
    bool separator = false;     // the two parts do not join up
    qsizetype newFrom = 0;      // byte offset into the received text, at a line start
    qsizetype oldJoinedEnd = 0; // the old log's bytes before this are already in joined form
    qsizetype oldLines = 0;
    qsizetype resultLines = 0;
    QList<QByteArray> trace; // the merge's trace lines, in order
};

MergePlan planMerge(QByteArrayView oldLog, QByteArrayView received);

using SliceSink = std::function<void(QByteArrayView)>;
// Hands the joined form of text to out in as few slices as the text allows: runs of lines that
// already end in CR LF go out as they stand.
void emitJoined(QByteArrayView text, const SliceSink& out);
// The result of plan, slice by slice.
void emitMerged(const MergePlan& plan, QByteArrayView oldLog, QByteArrayView received,
                const SliceSink& out);
QByteArray mergedText(const MergePlan& plan, QByteArrayView oldLog, QByteArrayView received);
