// The operating system's side of the log file: an exclusive hold on it, reads of its ranges and
// its crash-safe replacement through a temporary file in the same folder.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFileDevice>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// One merge's hold on one log file, from open() until the object goes. Nothing here knows
// lines or messages: every call reports success or failure, and after a failure reason() is the
// system's own text for it ("No space left on device"), which the caller puts into its message.
// Offsets and lengths are bytes. The calls are made from one thread, in the order below: open,
// then reads of the old content, then createTemporary, writes and copies into the temporary
// file, flush, replace, syncFolder. Any call may throw only std::bad_alloc.
class LogFileAccess {
public:
    enum class Opened {
        Locked,     // the file is open for reading and locked; created() says whether it was new
        Replaced,   // another run put a different file at the path between our open and our
                    // lock; nothing is held now, and open() may be called again to read that one
        Busy,       // another run holds the lock; reason() is the system's text for that
        Unreadable, // it exists but cannot be opened, locked or read, or is not a regular file
        NotCreated, // it is missing and cannot be created (folder not writable, disk full, ...)
    };

    // path is the log file's name as the user sees it; a relative one resolves against the
    // current directory at open(). Nothing is touched before open().
    explicit LogFileAccess(const QString& path);
    // Closes everything and releases the lock, in this order: a temporary file that was not
    // put in place by replace() is removed; a file that open() created is removed again unless
    // replace() succeeded, provided it is still the same empty file (the lock is still held, so
    // nobody else can have written it). Never fails.
    ~LogFileAccess();
    LogFileAccess(const LogFileAccess&) = delete;
    LogFileAccess& operator=(const LogFileAccess&) = delete;

    // Opens the file and takes an exclusive lock on it without waiting: no other run can take it
    // until this object goes, so no other run reads the old content while this one replaces it.
    // A lock of another program's, of whichever kind the system has, counts as another run's.
    // Once locked, temporary files that a killed merge of this file left beside it are removed.
    // A missing file, or a symbolic link whose target is missing, is created empty where the
    // name leads (the link stays a link) and locked, so that a second run cannot start from
    // "missing" too. The file may be opened for reading only (see writeDenied()). Calling it
    // again after Replaced drops what the first call held and starts over.
    Opened open();
    // Whether the Locked file was created by open().
    bool created() const;
    // Gives the file open() created, while still empty, its permission bits and, when root
    // makes it in another user's folder, the owner and group of ownerOf (that folder, or the
    // file it belongs beside), so that the user's own runs go on reading and replacing it. Done
    // through the open file, never by name: the folder's owner may swap the name meanwhile.
    // On Windows only the read-only attribute; the folder's access list covers the rest.
    bool setCreatedMode(QFileDevice::Permissions mode, const QString& ownerOf = QString());
    // After Locked: empty when the file may be replaced, otherwise the system's reason why it
    // may not (a read-only file). Known at open() because renaming over a read-only file in a
    // writable folder would succeed, and must not.
    QString writeDenied() const;
    // The system's text for the last call that failed.
    QString reason() const;

    // The size of the locked file in bytes, or -1 on failure.
    qint64 size();
    // Reads up to length bytes of the locked file from offset into data. Returns the number of
    // bytes read, which is less than length only at the end of the file, or -1 on failure.
    // The one call that may be made from several threads at once, at different offsets: a big
    // log is counted in stretches side by side. Those reads come at offsets, lengths (but at the
    // end of the file) and into memory aligned to 4096 bytes, so that an implementation may read
    // a file that is not in the system's cache past it.
    qint64 read(qint64 offset, char* data, qint64 length);

    // Creates the empty temporary file that will take the file's place, in the folder that
    // holds the file (the target's folder when the name is a symbolic link), with what surrounds
    // the file's bytes: its permission bits (without setuid, setgid and sticky), its group and
    // owner where this process may set them, its ACL and extended attributes (a new file: the
    // usual ones for the user). A file with other names is refused here where the file system
    // cannot replace it under every name at once. Returns false on failure.
    bool createTemporary();
    // Appends bytes to the temporary file; false when not all could be written (disk full).
    bool write(QByteArrayView bytes);
    // Appends bytes [offset, offset + length) of the locked file to the temporary file. Where
    // the file system can share extents between files, the block-aligned part is shared instead
    // of copied; the rest is copied inside the kernel where it can be, by reading and writing
    // where it cannot. The result is the same bytes in every case. False on failure.
    bool copyRange(qint64 offset, qint64 length);
    // Makes the temporary file's content durable (fdatasync or its equivalent). replace() must
    // not follow a failed flush: bytes that may not be on the disk never take the old file's
    // place. False on failure.
    bool flush();
    // Puts the temporary file in the file's place in one atomic step (a rename; the old content
    // or the new one, never a mix, whatever happens; for a file with other names an exchange of
    // the whole contents, so that every name sees the new bytes). The lock is still held
    // afterwards. After success the temporary file no longer exists under its own name. False on
    // failure, and the old file stays.
    bool replace();
    // Makes the replacement itself durable (fsync of the folder, where the system has that).
    // False on failure; the new content is in place but may not survive a crash.
    bool syncFolder();
    // Removes the temporary file now, if there is one; the file stays as it was.
    void discardTemporary();
    // After createTemporary: what the new file could not keep of the old one (its owner, its
    // group, an extended attribute), one line each, for the trace. The merge goes on regardless.
    QStringList notes() const;

    // What makes one version of the file: which file it is, its size and its two times, in
    // nanoseconds since the epoch (modified: the bytes; changed: anything about it, which no
    // program can set back).
    struct Stamp {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = -1;
        qint64 modified = 0;
        qint64 changed = 0;
    };
    // The note a merge kept with the locked file (an extended attribute of it), or empty: none,
    // or a file system whose times cannot prove that the file has not changed since. stamp is
    // the locked file's as it is now.
    QByteArray note(Stamp& stamp);
    // After the new content is complete and flushed, before replace(): the temporary file's
    // stamp, and the time (on the clock the system stamps files with) just before keepNote().
    // Waits, a clock tick at most, until any later write to the file would change its
    // modification time. False where no note may be kept: then the next merge reads.
    bool noteStamp(Stamp& stamp, qint64& now);
    // Reads the temporary file as read() does the locked one.
    qint64 readTemporary(qint64 offset, char* data, qint64 length);
    // Keeps the note with the temporary file, to go with it into the file's place. False when
    // the file system keeps none; nothing else changes.
    bool keepNote(QByteArrayView note);

    // The reason a file with several names (hard links) is not replaced: every name must see
    // the new content, and only a file system that exchanges whole contents can do that safely.
    static QString severalNames()
    {
        return QStringLiteral("他の名前 (ハードリンク) があるファイルは、このファイルシステムでは"
                              "全ての名前を一度に安全に書き換えられません");
    }

private:
    // What both systems' implementations keep alike: what the getters report.
    struct State {
        bool created = false;
        QString writeDenied; // the system's text, when the file may be read but not replaced
        QString reason;
        QStringList notes;
        mutable std::mutex reasonLock; // reads on several threads may fail at once
    };
    // Appends the range by reading it and writing it: what every system can do, and what the
    // kernel's own copies leave to it.
    bool copyByReading(qint64 offset, qint64 length);
    // The locked file is shorter than the caller found it: its system's reason, and false.
    bool failShortRead();
    const State& state() const;

    struct Private;
    std::unique_ptr<Private> d;
};

// A file that is written whole (the settings file, a run's outcome, known_hosts) replaced the
// way a merge replaces the log, through the same hold: locked as the log is, read under the lock
// and edited (or copied by a writer), written into a temporary file that keeps the old one's owner,
// group, mode, ACL and attributes, flushed, put in place (a file with other names only where every
// name can see the new bytes) and the folder synced. A run killed at any point leaves the old file
// whole, and the next replacement removes what it left. Something at the path that is no regular
// file (a folder, a device, a FIFO) is refused before it is opened.
struct WholeFileReplacement {
    // The old bytes (empty for a file made now) to the new ones; nothing, with the reason set,
    // leaves the file as it was.
    std::function<std::optional<QByteArray>(const QByteArray& old, QString& reason)> edit;
    // Instead of edit, for a file of any size: writes the new content into the temporary file
    // from the held one (LogFileAccess::copyRange, write); false, with the file's reason set,
    // leaves the file as it was.
    std::function<bool(LogFileAccess& held)> write;
    // The permission bits a file made now gets before any byte is in it; nothing: the system's.
    std::optional<QFileDevice::Permissions> newFileMode;
    // Whose owner and group a file root makes now takes (see LogFileAccess::setCreatedMode).
    QString newFileOwnerOf;
    // How often a file another run holds is tried again, 20 ms apart: two windows closing at
    // once both save, one after the other.
    int busyRetries = 0;
};
// Nothing when the new bytes are in place, otherwise the system's reason; the old file then
// stays as it was. notes, when given, receives what the new file could not keep of the old one.
std::optional<QString> replaceWholeFile(const QString& path, const WholeFileReplacement& how,
                                        QStringList* notes = nullptr);
// The reason for something at a path that is no regular file: a folder, or anything else.
QString notRegularFile(bool folder);
