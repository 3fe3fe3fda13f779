// A merge in a process of its own, for faults that need another user, namespace or process:
// logfile_merge_helper FOLDER TEXTFILE [TRACEFILE] merges TEXTFILE's bytes into
// FOLDER/Kelmora.txt and prints the failure's message (exit 3) or "merged" (exit 0); the trace
// goes to TRACEFILE when one is named.
#include "logfile/MergeLog.h"
#include "platform/Failure.h"

#include <QDir>
#include <QFile>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4)
        return 2;
    QFile textFile(QFile::decodeName(argv[2]));
    if (!textFile.open(QIODevice::ReadOnly) || !QDir::setCurrent(QFile::decodeName(argv[1]))) {
        std::fprintf(stdout, "cannot prepare\n");
        return 2;
    }
    const QByteArray text = textFile.readAll();
    Trace trace;
    try {
        MergeLog(text, trace);
    } catch (const Failure& failure) {
        std::fprintf(stdout, "%s\n", failure.what());
        return 3;
    }
    if (argc == 4) {
        QFile traceFile(QFile::decodeName(argv[3]));
        if (!traceFile.open(QIODevice::WriteOnly) || traceFile.write(trace.text()) < 0)
            return 2;
    }
    std::fprintf(stdout, "merged\n");
    return 0;
}
