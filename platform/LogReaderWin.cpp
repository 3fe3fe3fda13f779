// The log file on Windows: every read opens the file with all sharing allowed (a fetch may rename
// over it meanwhile) and closes it at once, so that the fetch's exclusive open never meets ours
// for longer than one read.
#include "platform/LogReader.h"

#include <QCoreApplication>

#include <windows.h>

namespace {

HANDLE openShared(const QString& path, DWORD access = GENERIC_READ)
{
    return CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), access,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

FileIdentity identityOf(HANDLE h)
{
    BY_HANDLE_FILE_INFORMATION info;
    FileIdentity id;
    if (!GetFileInformationByHandle(h, &info))
        return id;
    id.device = info.dwVolumeSerialNumber;
    id.file = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    id.size = (qint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    id.modified =
        (qint64(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
    id.exists = true;
    return id;
}

QString systemMessage(DWORD err)
{
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, err, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString s =
        text ? QString::fromWCharArray(text).trimmed() : QStringLiteral("error %1").arg(err);
    LocalFree(text);
    return s;
}

} // namespace

// Asking for the attributes only never meets a fetch's exclusive open: sharing rules are about
// reading, writing and deleting.
FileIdentity fileIdentity(const QString& path)
{
    HANDLE h = openShared(path, FILE_READ_ATTRIBUTES);
    if (h == INVALID_HANDLE_VALUE)
        return {};
    FileIdentity id = identityOf(h);
    CloseHandle(h);
    return id;
}

std::shared_ptr<LogReader> LogReader::open(const QString& path, QString* error)
{
    HANDLE h = openShared(path);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND)
            *error = QCoreApplication::translate("LogReader", "%1: no such file").arg(path);
        else
            *error = QCoreApplication::translate("LogReader", "%1 cannot be read: %2")
                         .arg(path, systemMessage(err));
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info;
    const bool folder =
        GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    std::shared_ptr<LogReader> r(new LogReader);
    r->identity_ = identityOf(h);
    CloseHandle(h);
    if (folder) {
        *error =
            QCoreApplication::translate("LogReader", "%1 is a folder, not a log file").arg(path);
        return nullptr;
    }
    r->path_ = path;
    r->size_ = r->identity_.size;
    return r;
}

LogReader::~LogReader() = default;

namespace {

bool readAt(HANDLE h, qint64 offset, char* dst, qint64 len)
{
    bool ok = true;
    while (ok && len > 0) {
        OVERLAPPED at = {};
        at.Offset = DWORD(offset);
        at.OffsetHigh = DWORD(quint64(offset) >> 32);
        DWORD got = 0;
        const DWORD want = DWORD(qMin<qint64>(len, 1 << 30));
        ok = ReadFile(h, dst, want, &got, &at) && got > 0;
        dst += got;
        offset += got;
        len -= got;
    }
    return ok;
}

} // namespace

bool LogReader::read(qint64 offset, char* dst, qint64 len) const
{
    len = qMin(len, size_ - offset);
    if (len <= 0)
        return true;
    HANDLE h = openShared(path_);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = readAt(h, offset, dst, len);
    CloseHandle(h);
    return ok;
}

std::vector<QByteArray>
LogReader::bytes(const std::vector<std::pair<qint64, qint64>>& stretches) const
{
    std::vector<QByteArray> out(stretches.size());
    HANDLE h = openShared(path_);
    if (h == INVALID_HANDLE_VALUE)
        return out;
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        const qint64 offset = stretches[i].first;
        const qint64 len = qMax<qint64>(0, qMin(stretches[i].second, size_ - offset));
        out[i].resize(len);
        if (!readAt(h, offset, out[i].data(), len))
            out[i].clear();
    }
    CloseHandle(h);
    return out;
}

QByteArray LogReader::bytes(qint64 offset, qint64 len) const
{
    len = qMax<qint64>(0, qMin(len, size_ - offset));
    QByteArray out(len, Qt::Uninitialized);
    if (!read(offset, out.data(), len))
        out.clear();
    return out;
}
