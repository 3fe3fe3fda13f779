// The log file on disk: read whole under an exclusive lock, replaced whole and crash-safe.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>

class QSaveFile;

// One merge's hold on the log file. The lock is taken by read() and kept until the object goes,
// so that no other run reads the old content while this one replaces it. Every failure is
// raised as a Failure naming the file and the system's reason.
class LogFile
{
public:
    explicit LogFile(QString path);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Locks and reads the whole file; the bytes stay valid while the object lives. A missing
    // file reads as empty; an empty placeholder is created to hold the lock, and removed again
    // unless the merge commits.
    QByteArrayView read();

    // The new content goes to a temporary file in the file's folder until commit(); without a
    // commit the old content stays and the temporary file is removed.
    void beginWrite();
    void write(QByteArrayView slice);
    // The start of the old content, which must already be in its final form and is what read()
    // returned, copied by the kernel (shared extents where the file system has them). MergeLog
    // does not use it: on ext4 it was slower than write(); it is here for file systems that
    // reflink, and measured by bench_merge.
    void copyOld(QByteArrayView prefix);
    // fsync of the new content, rename over the file, fsync of the folder.
    void commit();

    // For the benchmark's break-down: the steps of commit() apart.
    void commitFile();
    void syncFolder();

private:
    enum class Opened { Locked, Replaced };
    Opened openLocked();
    void readAll();
    void reserve(qsizetype capacity);
    void flushBuffer();
    void writeFully(QByteArrayView bytes);
    [[noreturn]] void failWrite(const QString& reason);

    QString path_;
    int fd_ = -1;
    bool created_ = false;
    bool committed_ = false;
    int writeDenied_ = 0;  // errno of opening the file for writing, when that was refused
    void* data_ = nullptr; // the old content
    qsizetype size_ = 0;
    qsizetype capacity_ = 0;
    QString folder_;
    std::unique_ptr<QSaveFile> save_;
    QByteArray buffer_; // small slices, gathered into few writes
};
