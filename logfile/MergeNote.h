// What a merge learnt of the file it wrote, kept with the file so that the next merge need not
// read the unchanged part again; a shortcut only, used when the file proves it is that file.
#pragma once

#include "logfile/OldLog.h"
#include "platform/LogFileAccess.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

using FileStamp = LogFileAccess::Stamp;

struct MergeNote {
    FileStamp stamp;       // of the file as the merge left it (changed: see made)
    qint64 made = 0;       // the clock just before the note was kept, in ns
    OldLogCount count;     // what reading the whole file would find
    qint64 tailBegin = 0;  // where the last lines (the anchor's search window) begin
    QByteArray tailDigest; // SHA-256 of the bytes from tailBegin to the end
};

QByteArray encodeNote(const MergeNote& note);
std::optional<MergeNote> decodeNote(QByteArrayView text);

// Where the source's last lines begin, and the digest of the bytes from there to its end.
struct TailDigest {
    qint64 begin = 0;
    QByteArray digest;
};
TailDigest digestTail(const OldLogSource& source);

// The count a reading of source would give, when note proves it for the file as it is now
// (stamp); nothing otherwise, and then the file is read.
std::optional<OldLogCount> provenCount(QByteArrayView note, const FileStamp& now,
                                       const OldLogSource& source);
