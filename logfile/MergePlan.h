// The merge decided on the old log's places: which bytes of the old log and of the received text
// make the result.
#pragma once

#include "logfile/OldLog.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <functional>
#include <optional>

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

// Reads the old log once from start to end in chunks and its last lines from the end; with a
// known count (proven by the merge's note) only its last lines.
MergePlan planMerge(const OldLogSource& oldLog, QByteArrayView received,
                    std::optional<OldLogCount> known = {});
MergePlan planMerge(const QByteArray& oldLog, QByteArrayView received);

using SliceSink = std::function<void(QByteArrayView)>;

// Turns a text handed over in pieces into its joined form: every line followed by CR LF.
// Runs of lines that already end in CR LF go out as they stand.
class JoinedWriter {
public:
    explicit JoinedWriter(const SliceSink& out) : out_(out) {}
    void add(QByteArrayView piece);
    // Ends the text: a last line without a line end gets one.
    void finish();

private:
    const SliceSink& out_;
    bool skipLf_ = false; // the piece before ended on a CR, whose LF may start this one
    bool inLine_ = false; // the text so far ends inside a line
};

void emitJoined(QByteArrayView text, const SliceSink& out);

// Where the result goes: copyOld(offset, length) takes the old log's bytes as they stand,
// write the rest.
struct MergeSink {
    std::function<void(qint64 offset, qint64 length)> copyOld;
    SliceSink write;
};
// The result of plan: the old log's part in joined form by copyOld, the rest read and rewritten
// a chunk at a time.
void emitMerged(const MergePlan& plan, const OldLogSource& oldLog, QByteArrayView received,
                const MergeSink& sink);
QByteArray mergedText(const MergePlan& plan, const QByteArray& oldLog, QByteArrayView received);
