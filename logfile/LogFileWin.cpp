// The log file on Windows: opened with no sharing at all, replaced through a flushed temporary
// file in its folder, renamed over the old one.
#include "logfile/LogFile.h"

#include "platform/Failure.h"

#include <windows.h>

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>

// The descriptor fd_ is a C runtime descriptor over the exclusive handle; the old content lives
// in a malloc'd block; save_ is the temporary file in the folder and its replacing rename.
namespace
{

QString reasonOf(DWORD error)
{
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString reason = text ? QString::fromWCharArray(text).trimmed()
                          : QStringLiteral("Windows error %1").arg(error);
    LocalFree(text);
    return reason;
}

[[noreturn]] void failRead(const QString& path, const QString& reason)
{
    throw Failure(QStringLiteral("ログファイル「%1」を読み込めません: %2").arg(path, reason));
}

std::wstring native(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdWString();
}

HANDLE handleOf(int fd)
{
    return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

} // namespace

LogFile::LogFile(QString path) : path_(std::move(path)) {}

LogFile::~LogFile()
{
    save_.reset();
    std::free(data_);
    if (fd_ < 0)
        return;
    LARGE_INTEGER size{};
    // Still held with no sharing, so nobody else has written into the placeholder.
    const bool emptyPlaceholder = created_ && !committed_ &&
                                  GetFileSizeEx(handleOf(fd_), &size) && size.QuadPart == 0;
    _close(fd_);
    if (emptyPlaceholder)
        DeleteFileW(native(path_).c_str());
}

QByteArrayView LogFile::read()
{
    openLocked();
    readAll();
    return QByteArrayView(static_cast<const char*>(data_), size_);
}

LogFile::Opened LogFile::openLocked()
{
    const std::wstring name = native(path_);
    // Share mode 0: while this run holds the file no other run can open it at all.
    HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD error = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (error == ERROR_ACCESS_DENIED) {
        writeDenied_ = int(error);
        h = CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
        error = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    }
    if (error == ERROR_FILE_NOT_FOUND) {
        h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            failWrite(reasonOf(GetLastError()));
        created_ = true;
        error = 0;
    }
    if (error == ERROR_SHARING_VIOLATION)
        throw Failure(QStringLiteral("ログファイル「%1」は他の実行が使用中です: %2")
                          .arg(path_, reasonOf(error)));
    if (error != 0)
        failRead(path_, reasonOf(error));
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        failRead(path_, QStringLiteral("通常のファイルではありません"));
    }
    fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY);
    if (fd_ < 0) {
        CloseHandle(h);
        failRead(path_, reasonOf(ERROR_TOO_MANY_OPEN_FILES));
    }
    return Opened::Locked;
}

void LogFile::readAll()
{
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handleOf(fd_), &size))
        failRead(path_, reasonOf(GetLastError()));
    reserve(qsizetype(size.QuadPart) + 1);
    for (;;) {
        if (size_ == capacity_)
            reserve(capacity_ * 2);
        DWORD got = 0;
        const DWORD want = DWORD(qMin<qsizetype>(capacity_ - size_, 1 << 30));
        if (!ReadFile(handleOf(fd_), static_cast<char*>(data_) + size_, want, &got, nullptr))
            failRead(path_, reasonOf(GetLastError()));
        if (got == 0)
            break;
        size_ += got;
    }
}

void LogFile::reserve(qsizetype capacity)
{
    void* data = std::realloc(data_, size_t(capacity));
    if (!data)
        failRead(path_, reasonOf(ERROR_NOT_ENOUGH_MEMORY));
    data_ = data;
    capacity_ = capacity;
}

void LogFile::failWrite(const QString& reason)
{
    if (save_)
        save_->cancelWriting();
    save_.reset();
    throw Failure(QStringLiteral("ログファイル「%1」に書き込めません: %2").arg(path_, reason));
}

void LogFile::beginWrite()
{
    if (writeDenied_ != 0)
        failWrite(reasonOf(DWORD(writeDenied_)));
    folder_ = QFileInfo(path_).absolutePath();
    // QSaveFile makes the temporary file beside the log and renames it over the log at commit.
    save_ = std::make_unique<QSaveFile>(path_);
    save_->setDirectWriteFallback(false);
    if (!save_->open(QIODevice::WriteOnly))
        failWrite(save_->errorString());
}

void LogFile::write(QByteArrayView slice)
{
    buffer_.append(slice);
    if (buffer_.size() >= (1 << 16))
        flushBuffer();
}

void LogFile::flushBuffer()
{
    writeFully(buffer_);
    buffer_.clear();
}

void LogFile::writeFully(QByteArrayView bytes)
{
    if (!bytes.isEmpty() && save_->write(bytes.data(), bytes.size()) != bytes.size())
        failWrite(save_->errorString());
}

void LogFile::copyOld(QByteArrayView prefix)
{
    flushBuffer();
    writeFully(prefix);
}

void LogFile::commit()
{
    commitFile();
    syncFolder();
}

void LogFile::commitFile()
{
    flushBuffer();
    // FlushFileBuffers of the new content; then the exclusive handle must go, since nothing can
    // be renamed over a file held with no sharing, and the new file takes its place at once. A
    // run that opens the file in between makes the rename fail: the old content stays.
    if (!save_->flush())
        failWrite(save_->errorString());
    if (!FlushFileBuffers(handleOf(save_->handle())))
        failWrite(reasonOf(GetLastError()));
    _close(fd_);
    fd_ = -1;
    if (!save_->commit())
        failWrite(save_->errorString());
    committed_ = true;
    save_.reset();
}

// Windows has no folder to flush: the rename is the file system's own journalled step.
void LogFile::syncFolder() {}
