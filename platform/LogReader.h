// Read-only access to the log file: positioned reads from any thread, never a lock, never a write.
// On POSIX the file stays open, so a file renamed over it leaves this one readable until the
// viewer reopens; on Windows each read opens and closes the file again, so that a fetch, which
// opens the log exclusively, is never kept from it for longer than one read.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

// What tells two files apart at one path: a rename over it gives another identity.
struct FileIdentity {
    quint64 device = 0;
    quint64 file = 0;
    qint64 size = -1;
    qint64 modified = 0; // nanoseconds, as the system gives them
    bool exists = false;
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity fileIdentity(const QString& path);

class LogReader {
public:
    // Opens path, or returns nullptr and the reason in error: a missing file, a folder, a file
    // that cannot be read.
    static std::shared_ptr<LogReader> open(const QString& path, QString* error);
    ~LogReader();

    const QString& path() const { return path_; }
    // The size when opened: the index covers these bytes, whatever happens to the file later.
    qint64 size() const { return size_; }
    const FileIdentity& identity() const { return identity_; }

    // Reads exactly len bytes at offset into dst (clipped to size()); false on a read failure.
    bool read(qint64 offset, char* dst, qint64 len) const;
    QByteArray bytes(qint64 offset, qint64 len) const;
    // Several stretches at once (offset, length): on Windows through one open of the file.
    std::vector<QByteArray> bytes(const std::vector<std::pair<qint64, qint64>>& stretches) const;

private:
    LogReader() = default;
    QString path_;
    qint64 size_ = 0;
    FileIdentity identity_;
    intptr_t handle_ = -1; // the open file on POSIX
};
