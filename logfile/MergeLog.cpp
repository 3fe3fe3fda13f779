// MergeLog: the old log read in chunks and the received text merged, never holding the file whole.
#include "logfile/MergeLog.h"

#include "logfile/LogFile.h"
#include "logfile/MergePlan.h"

MergeOutcome MergeLog(const QByteArray& text, Trace& trace, const QString& path)
{
    LogFile file(path);
    const OldLogSource old = file.open();
    const MergePlan plan = planMerge(old, text);
    for (const QByteArray& line : plan.trace)
        trace.TraceLine(line);
    file.beginWrite();
    // The kept part goes over by the kernel: shared blocks where the file system has them.
    emitMerged(plan, old, text,
               {[&](qint64 offset, qint64 length) { file.copyOld(offset, length); },
                [&](QByteArrayView slice) { file.write(slice); }});
    file.commit();
    return {plan.oldLines, plan.resultLines};
}
