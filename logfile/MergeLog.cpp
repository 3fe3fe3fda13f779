// MergeLog: the old log and the received text, merged without copying either into a line list.
#include "logfile/MergeLog.h"

#include "logfile/LogFile.h"
#include "logfile/MergePlan.h"

MergeOutcome MergeLog(const QByteArray& text, Trace& trace, const QString& path)
{
    LogFile file(path);
    const QByteArrayView old = file.read();
    const MergePlan plan = planMerge(old, text);
    for (const QByteArray& line : plan.trace)
        trace.TraceLine(line);
    file.beginWrite();
    // The kept prefix goes out from memory: on ext4, where nothing shares extents, the kernel's
    // copy (LogFile::copyOld) was slower than writing the bytes the read has just brought in.
    emitMerged(plan, old, text, [&](QByteArrayView slice) { file.write(slice); });
    file.commit();
    return {plan.oldLines, plan.resultLines};
}
