// The merge of each received log into the log file, and its counts.
#include "shell/KelmoraLog.h"

#include "logfile/MergeLog.h"

KelmoraLog::KelmoraLog(Trace& trace, QString path) : trace_(trace), path_(std::move(path)) {}

bool KelmoraLog::logReceived(const QByteArray& text, bool endedBySilence)
{
    const MergeOutcome outcome = MergeLog(
        text, trace_, path_, endedBySilence ? ReceivedLog::MaybePartial : ReceivedLog::Whole);
    if (!outcome.written)
        return false;
    merged_ = true;
    ++merges_;
    linesAdded_ = outcome.resultLines - outcome.oldLines;
    return true;
}
