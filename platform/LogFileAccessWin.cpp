// The log file's exclusive hold and crash-safe replacement on Windows: CreateFileW with no
// sharing, a temporary file in the same folder, FlushFileBuffers and ReplaceFileW, which gives
// the new file the old one's ACL and attributes.
#include "platform/LogFileAccess.h"

#include "platform/BlockCloneWin.h"

#include <windows.h>

#include <aclapi.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <vector>

namespace {

constexpr qint64 copyChunk = qint64(1) << 20;

QString reasonOf(DWORD error)
{
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const QString reason =
        text ? QString::fromWCharArray(text).trimmed()
             : QCoreApplication::translate("LogFileAccess", "Windows error %1").arg(error);
    LocalFree(text);
    return reason;
}

std::wstring nativeName(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdWString();
}

// A merge's temporary file and the old file's backup during the replacement are named
// "<name>.~<process id>-<serial>.tmp" and ".old".
std::wstring temporaryName(const std::wstring& name, const wchar_t* kind)
{
    static unsigned serial = 0;
    return name + L".~" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(++serial) + kind;
}

bool processRuns(DWORD id)
{
    if (id == GetCurrentProcessId())
        return false; // this process has no merge under way while it opens the file
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED; // there, but not ours to look at
    DWORD code = 0;
    const bool runs = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return runs;
}

// The temporary files or backups (kinds: "tmp|old", "old") of merges that were killed, beside
// the file, the newest first. The hold on the file is let go for the replacement alone, so a
// merge of another process may be in that moment: the files of a process that still runs are not
// among them.
QStringList leftoversOfKilledMerges(const QString& path, const QString& kinds)
{
    const QFileInfo file(path);
    const QRegularExpression pattern('^' + QRegularExpression::escape(file.fileName()) +
                                         QStringLiteral("\\.~(\\d+)-\\d+\\.(%1)$").arg(kinds),
                                     QRegularExpression::CaseInsensitiveOption);
    const QDir folder = file.absoluteDir();
    QStringList leftovers;
    for (const QString& name :
         folder.entryList({file.fileName() + QStringLiteral(".~*")},
                          QDir::Files | QDir::Hidden | QDir::System, QDir::Time)) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (match.hasMatch() && !processRuns(match.captured(1).toULong()))
            leftovers << folder.filePath(name);
    }
    return leftovers;
}

void removeLeftovers(const QString& path)
{
    for (const QString& leftover : leftoversOfKilledMerges(path, QStringLiteral("tmp|old")))
        DeleteFileW(nativeName(leftover).c_str());
}

// ReplaceFileW moves the old file to its backup name and then the new one into place: a merge
// killed between the two leaves no file under the log's name and the whole old log under the
// backup's. That backup is put back before anything else looks at the name; left where it was,
// the next merge would start a new log and the removal of leftovers would then take the old one.
void restoreBackupOfKilledMerge(const QString& path)
{
    if (GetFileAttributesW(nativeName(path).c_str()) != INVALID_FILE_ATTRIBUTES ||
        GetLastError() != ERROR_FILE_NOT_FOUND)
        return;
    for (const QString& backup : leftoversOfKilledMerges(path, QStringLiteral("old"))) {
        // Without MOVEFILE_REPLACE_EXISTING: a file another run created meanwhile stays.
        if (MoveFileExW(nativeName(backup).c_str(), nativeName(path).c_str(),
                        MOVEFILE_WRITE_THROUGH))
            return;
    }
}

// Other names of the file would keep the old bytes after the replacement, and Windows has no
// exchange of whole contents.
bool hasOtherNames(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileInformationByHandle(file, &info) && info.nNumberOfLinks > 1;
}

// Share mode 0: while this run holds the file no other run can open it at all. DELETE lets
// the placeholder of a merge that never committed go without letting the file out of hand.
HANDLE openExclusive(const std::wstring& name, DWORD access, DWORD disposition)
{
    return CreateFileW(name.c_str(), access | DELETE, 0, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

struct LogFileAccess::Private : LogFileAccess::State {
    QString path;
    std::wstring name;
    HANDLE file = INVALID_HANDLE_VALUE;
    bool replaced = false;
    HANDLE temp = INVALID_HANDLE_VALUE;
    std::wstring tempName;
    qint64 tempSize = 0;

    bool fail(DWORD error)
    {
        reason = reasonOf(error);
        return false;
    }
    void closeFile()
    {
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
        created = false;
    }
    Opened openOrCreate();
    bool writeAll(const char* data, qint64 length);
};

LogFileAccess::LogFileAccess(const QString& path) : d(std::make_unique<Private>())
{
    d->path = path;
}

LogFileAccess::~LogFileAccess()
{
    discardTemporary();
    if (d->file == INVALID_HANDLE_VALUE)
        return;
    LARGE_INTEGER size{};
    // Still held with no sharing, so nobody else can have written into the placeholder; it goes
    // with the handle, never by name.
    if (d->created && !d->replaced && GetFileSizeEx(d->file, &size) && size.QuadPart == 0) {
        FILE_DISPOSITION_INFO remove{TRUE};
        SetFileInformationByHandle(d->file, FileDispositionInfo, &remove, sizeof remove);
    }
    CloseHandle(d->file);
}

LogFileAccess::Opened LogFileAccess::Private::openOrCreate()
{
    // Opening for writing finds out now whether the file may be changed: a read-only file
    // must not be renamed over.
    file = openExclusive(name, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    DWORD error = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (error == ERROR_ACCESS_DENIED) {
        file = openExclusive(name, GENERIC_READ, OPEN_EXISTING);
        if (file != INVALID_HANDLE_VALUE)
            writeDenied = reasonOf(error);
        error = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    }
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
        return fail(error), Opened::Busy;
    if (error != ERROR_FILE_NOT_FOUND) {
        if (error != 0)
            return fail(error), Opened::Unreadable;
        return Opened::Locked;
    }
    file = openExclusive(name, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
            return Opened::Replaced;
        return fail(error), Opened::NotCreated;
    }
    created = true;
    return Opened::Locked;
}

LogFileAccess::Opened LogFileAccess::open()
{
    d->closeFile();
    d->writeDenied.clear();
    d->replaced = false;
    d->name = nativeName(d->path);
    restoreBackupOfKilledMerge(d->path);
    // The open itself is the lock: no other run can come between the two.
    const Opened opened = d->openOrCreate();
    if (opened != Opened::Locked)
        return opened;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(d->file) != FILE_TYPE_DISK || !GetFileInformationByHandle(d->file, &info)) {
        d->closeFile();
        d->reason = QStringLiteral("通常のファイルではありません");
        return Opened::Unreadable;
    }
    // The read-only attribute is asked for itself: an administrator (or wine as root) may open
    // such a file for writing, and it must still not be replaced.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        d->writeDenied = reasonOf(ERROR_ACCESS_DENIED);
    removeLeftovers(d->path);
    return Opened::Locked;
}

bool LogFileAccess::setCreatedMode(QFileDevice::Permissions mode, const QString&)
{
    if (d->file == INVALID_HANDLE_VALUE || !d->created)
        return false;
    const QFileDevice::Permissions writable = QFileDevice::WriteOwner | QFileDevice::WriteUser |
                                              QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (mode & writable)
        return true;
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(d->file, FileBasicInfo, &basic, sizeof basic))
        return d->fail(GetLastError());
    basic.FileAttributes |= FILE_ATTRIBUTE_READONLY;
    return SetFileInformationByHandle(d->file, FileBasicInfo, &basic, sizeof basic) ||
           d->fail(GetLastError());
}

qint64 LogFileAccess::size()
{
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(d->file, &size))
        return d->fail(GetLastError()), -1;
    return size.QuadPart;
}

qint64 LogFileAccess::read(qint64 offset, char* data, qint64 length)
{
    qint64 done = 0;
    while (done < length) {
        OVERLAPPED at{};
        at.Offset = DWORD(quint64(offset + done));
        at.OffsetHigh = DWORD(quint64(offset + done) >> 32);
        DWORD got = 0;
        const DWORD want = DWORD(qMin<qint64>(length - done, copyChunk));
        if (!ReadFile(d->file, data + done, want, &got, &at)) {
            const DWORD error = GetLastError();
            if (error == ERROR_HANDLE_EOF)
                break;
            return d->fail(error), -1;
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

bool LogFileAccess::createTemporary()
{
    if (!d->writeDenied.isEmpty()) {
        d->reason = d->writeDenied;
        return false;
    }
    if (hasOtherNames(d->file)) {
        d->reason = severalNames();
        return false;
    }
    discardTemporary();
    // Beside the file, so that the rename never crosses a volume; a name no other run picks.
    d->tempName = temporaryName(d->name, L".tmp");
    // ReplaceFileW carries the old file's attributes over on Windows itself; given here too,
    // they hold where its replacement is only a rename (wine).
    BY_HANDLE_FILE_INFORMATION info{};
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    if (GetFileInformationByHandle(d->file, &info))
        attributes =
            info.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                     FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    // The old file's access list, for the same reason: ReplaceFileW keeps it, a rename does not.
    // Where it cannot be read, the folder's inherited one stands, as for a new file.
    PSECURITY_DESCRIPTOR kept = nullptr;
    SECURITY_ATTRIBUTES security{sizeof security, nullptr, FALSE};
    if (GetSecurityInfo(d->file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                        nullptr, nullptr, &kept) == ERROR_SUCCESS)
        security.lpSecurityDescriptor = kept;
    d->temp = CreateFileW(d->tempName.c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                          kept ? &security : nullptr, CREATE_NEW,
                          attributes ? attributes : FILE_ATTRIBUTE_NORMAL, nullptr);
    LocalFree(kept);
    d->tempSize = 0;
    if (d->temp != INVALID_HANDLE_VALUE)
        return true;
    d->tempName.clear();
    return d->fail(GetLastError());
}

bool LogFileAccess::Private::writeAll(const char* data, qint64 length)
{
    while (length > 0) {
        DWORD done = 0;
        const DWORD want = DWORD(qMin<qint64>(length, copyChunk));
        if (!WriteFile(temp, data, want, &done, nullptr))
            return fail(GetLastError());
        if (done == 0)
            return fail(ERROR_WRITE_FAULT);
        data += done;
        length -= done;
        tempSize += done;
    }
    return true;
}

bool LogFileAccess::write(QByteArrayView bytes)
{
    return d->writeAll(bytes.data(), bytes.size());
}

// ReFS shares clusters between files (block cloning): the whole clusters of the range go over
// that way where the volume offers it. NTFS has no such thing, and there, as for what is left
// over, the range is read and written.
bool LogFileAccess::copyRange(qint64 offset, qint64 length)
{
    const qint64 cloned = cloneClusters(d->file, d->temp, offset, length, d->tempSize);
    if (cloned > 0) {
        d->tempSize += cloned;
        // The clone leaves the file position where it was: later writes go after it.
        LARGE_INTEGER end{};
        end.QuadPart = d->tempSize;
        if (!SetFilePointerEx(d->temp, end, nullptr, FILE_BEGIN))
            return d->fail(GetLastError());
    }
    return copyByReading(offset + cloned, length - cloned);
}

bool LogFileAccess::flush()
{
    return FlushFileBuffers(d->temp) ? true : d->fail(GetLastError());
}

// Nothing can be replaced while it is held with no sharing, so the hold is let go for the
// replacement alone and taken again on the new file. A run that opens the file in that moment
// makes the replacement fail with a sharing violation: the old content stays, and so does that
// run's hold. With a backup name, every failure leaves both files under their own names, except
// ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, where the old file is under the backup name and goes back.
bool LogFileAccess::replace()
{
    if (hasOtherNames(d->file)) {
        d->reason = severalNames();
        return false;
    }
    CloseHandle(d->temp);
    d->temp = INVALID_HANDLE_VALUE;
    CloseHandle(d->file);
    d->file = INVALID_HANDLE_VALUE;
    const std::wstring backup = temporaryName(d->name, L".old");
    if (!ReplaceFileW(d->name.c_str(), d->tempName.c_str(), backup.c_str(),
                      REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
        const DWORD error = GetLastError();
        if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)
            MoveFileExW(backup.c_str(), d->name.c_str(), MOVEFILE_WRITE_THROUGH);
        d->file = openExclusive(d->name, GENERIC_READ, OPEN_EXISTING);
        return d->fail(error);
    }
    DeleteFileW(backup.c_str());
    d->tempName.clear();
    d->replaced = true;
    d->file = openExclusive(d->name, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    if (d->file == INVALID_HANDLE_VALUE)
        d->file = openExclusive(d->name, GENERIC_READ, OPEN_EXISTING);
    return true;
}

// ReplaceFileW does not write through: the new file's metadata goes to the disk here.
bool LogFileAccess::syncFolder()
{
    if (d->file == INVALID_HANDLE_VALUE || FlushFileBuffers(d->file))
        return true;
    const DWORD error = GetLastError();
    // Held for reading only, where it could not be opened for writing again: a flush is not
    // allowed on such a handle, and the replacement itself has been made.
    return error == ERROR_ACCESS_DENIED || d->fail(error);
}

void LogFileAccess::discardTemporary()
{
    if (d->temp != INVALID_HANDLE_VALUE)
        CloseHandle(d->temp);
    d->temp = INVALID_HANDLE_VALUE;
    if (!d->tempName.empty())
        DeleteFileW(d->tempName.c_str());
    d->tempName.clear();
}

// The note that spares the next merge a reading is kept on POSIX only: here every merge reads.
QByteArray LogFileAccess::note(Stamp&)
{
    return {};
}

bool LogFileAccess::noteStamp(Stamp&, qint64&)
{
    return false;
}

qint64 LogFileAccess::readTemporary(qint64, char*, qint64)
{
    return -1;
}

bool LogFileAccess::keepNote(QByteArrayView)
{
    return false;
}

const LogFileAccess::State& LogFileAccess::state() const
{
    return *d;
}

// The old content cannot have shrunk: it is held.
bool LogFileAccess::failShortRead()
{
    return d->fail(ERROR_HANDLE_EOF);
}
