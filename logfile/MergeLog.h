// The merge of a fetched log into the log file.
#pragma once

#include "trace/Trace.h"

#include <QByteArray>
#include <QString>

// Line counts of one merge, for a closing line of the caller's.
struct MergeOutcome {
    qsizetype oldLines = 0;
    qsizetype resultLines = 0;
    bool written = true; // false only when a partial log was refused (below)
};

// What the received text is known to be. A log that ended by silence may be only its start:
// when it does not join up with the file, a separator and the text would add lines the file
// already holds, so such a merge writes nothing.
enum class ReceivedLog { Whole, MaybePartial };

// Whether the note a merge keeps with the file may stand in for reading the unchanged part, when
// it proves to hold (logfile/MergeNote.cpp); the result is the same either way, and the tests
// compare the two. A new note is written in both cases.
enum class FileNote { Use, Ignore };

// Merges text into the log file at path (a relative path resolves against the current directory
// at the time of the call) and writes the merge's decisions to trace. Raises Failure naming the
// file and the reason when the file cannot be read (other than missing) or written; the file then
// keeps every byte.
MergeOutcome MergeLog(const QByteArray& text, Trace& trace,
                      const QString& path = QStringLiteral("Kelmora.txt"),
                      ReceivedLog received = ReceivedLog::Whole, FileNote use = FileNote::Use);
