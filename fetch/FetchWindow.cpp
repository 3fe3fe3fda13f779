// The window's default look at the log file before a merge of a log cut short.
#include "fetch/FetchWindow.h"

#include "logfile/LogFile.h"
#include "logfile/MergePlan.h"

bool FetchWindow::mergeJoinsUp(const QByteArray& text)
{
    // The file MergeLog writes, resolved against the current directory in the same way.
    LogFile file(QStringLiteral("Kelmora.txt"));
    return !planMerge(file.open(), text).separator;
}
