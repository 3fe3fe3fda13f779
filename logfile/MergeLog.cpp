// MergeLog: the old log read in chunks and the received text merged, never holding the file whole.
#include "logfile/MergeLog.h"

#include "logfile/LogFile.h"
#include "logfile/MergePlan.h"
#include "platform/Cp932.h"

MergeOutcome MergeLog(const QByteArray& text, Trace& trace, const QString& path,
                      ReceivedLog received, FileNote use)
{
    LogFile file(path);
    const OldLogSource old = file.open();
    const std::optional<OldLogCount> known =
        use == FileNote::Use ? file.provenCount(old) : std::nullopt;
    const MergePlan plan = planMerge(old, text, known);
    for (const QByteArray& line : plan.trace)
        trace.TraceLine(line);
    if (plan.separator && received == ReceivedLog::MaybePartial)
        return {plan.oldLines, plan.oldLines, false};
    file.beginWrite();
    // The kept part goes over by the kernel: shared blocks where the file system has them.
    emitMerged(plan, old, text,
               {[&](qint64 offset, qint64 length) { file.copyOld(offset, length); },
                [&](QByteArrayView slice) { file.write(slice); }});
    file.commit(plan.resultLines);
    for (const QString& note : file.notes())
        trace.TraceLine(Cp932::fromUnicode(note));
    return {plan.oldLines, plan.resultLines};
}
