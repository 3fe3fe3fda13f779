// The log file on disk: read in chunks under an exclusive lock, replaced whole and crash-safe.
#pragma once

#include "logfile/OldLog.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class LogFileAccess;

// One merge's hold on the log file. The lock is taken by open() and kept until the object goes,
// so that no other run reads the old content while this one replaces it. Every failure is
// raised as a Failure naming the file and the system's reason.
class LogFile {
public:
    explicit LogFile(QString path);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Locks the file; the old content is then read through the source, in chunks. A missing
    // file reads as empty; an empty placeholder is created to hold the lock, and removed again
    // unless the merge commits.
    OldLogSource open();

    // What the merge kept with the file last time, when it proves to hold for the file as it
    // is now (MergeNote.cpp says how); nothing otherwise. Never fails: a doubt reads the file.
    std::optional<OldLogCount> provenCount(const OldLogSource& source);

    // The new content goes to a temporary file in the file's folder until commit(); without a
    // commit the old content stays and the temporary file is removed.
    void beginWrite();
    void write(QByteArrayView slice);
    // The old content's bytes [offset, offset + length) as they stand, copied by the kernel
    // (shared where the file system can share).
    void copyOld(qint64 offset, qint64 length);
    // Sync of the new content, rename over the file, sync of the folder. With the new
    // content's line count, a note goes with the new file for the next merge (where the file
    // system keeps one); no note: the next merge reads the whole file.
    void commit(std::optional<qint64> lines = {});
    // What the new file could not keep of the old one (owner, group, an attribute), one line
    // each, naming the file: for the trace, since the merge goes on regardless.
    QStringList notes() const;

private:
    qint64 read(qint64 offset, char* data, qint64 length);
    void flushBuffer();
    void keepNote(qint64 lines);
    [[noreturn]] void failRead();
    [[noreturn]] void failWrite(const QString& reason);

    QString path_;
    std::unique_ptr<LogFileAccess> access_;
    QByteArray buffer_; // small slices, gathered into few writes
};
