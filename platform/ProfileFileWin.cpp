// The profile file on Windows: read by the system's own profile functions, written by our own
// writer of the same lines through the log's durable replacement.
#include "platform/ProfileFile.h"

#include "platform/LogFileAccess.h"
#include "platform/WindowsPrivate.h"

#include <windows.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <vector>

namespace {
// The profile functions take the path in the ANSI code page, as the program always gave it.
QByteArray ansiPath(const QString& path)
{
    const auto* wide = reinterpret_cast<const wchar_t*>(path.utf16());
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, int(path.size()),
                                           nullptr, 0, nullptr, nullptr);
    QByteArray out(length, Qt::Uninitialized);
    BOOL lost = FALSE;
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, int(path.size()), out.data(), length,
                        nullptr, &lost);
    // A path the code page cannot spell would name another file: none at all instead.
    return lost ? QByteArray() : out;
}

// The two reasons of our own why a settings path cannot be used.
QString noSpelling()
{
    return QCoreApplication::translate("ProfileFile",
                                       "the path has no spelling in the system's code page");
}
QString folderOfThatName()
{
    return QCoreApplication::translate("ProfileFile", "a folder has that name");
}

// What GetPrivateProfileStringA puts into a buffer of this size, default included.
QByteArray readString(const QByteArray& path, const QByteArray& section, const QByteArray& key,
                      const char* defaultValue, DWORD size)
{
    std::vector<char> buffer(size);
    const DWORD n = GetPrivateProfileStringA(section.constData(), key.constData(), defaultValue,
                                             buffer.data(), size, path.constData());
    return QByteArray(buffer.data(), qsizetype(n));
}

// A new file is made empty first, for the user alone (as 0600 does on POSIX): the profile
// functions would make it with whatever the folder hands down, and then keep that.
bool createPrivateFile(const QString& path, DWORD& error)
{
    PrivateAccess access(PrivateAccess::Kind::File);
    if (!access.attributes()) {
        error = GetLastError();
        return false;
    }
    const QString native = QDir::toNativeSeparators(path);
    const HANDLE file =
        CreateFileW(reinterpret_cast<const wchar_t*>(native.utf16()), GENERIC_WRITE, 0,
                    access.attributes(), CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return false;
    }
    CloseHandle(file);
    return true;
}

// A file in UTF-16 (with its byte order mark) is left to the system's functions, which write
// it in its own encoding, in place: our writer's lines are the code page's.
bool isUtf16(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray start = file.read(2);
    return start == "\xFF\xFE" || start == "\xFE\xFF";
}

bool writeBySystem(const QByteArray& file, const QByteArray& section, const ProfileEntries& entries,
                   QString* reason)
{
    bool written = false;
    DWORD error = ERROR_SUCCESS;
    for (const auto& [key, value] : entries) {
        if (!withProfileValue(QByteArray(), section, key, value))
            continue; // a line end would break the file apart
        if (WritePrivateProfileStringA(section.constData(), key.constData(), value.constData(),
                                       file.constData()))
            written = true;
        else if (error == ERROR_SUCCESS)
            error = GetLastError();
    }
    if (!written && reason)
        *reason = qt_error_string(int(error));
    return written;
}

// A key is missing when two different defaults both come back.
bool hasKey(const QByteArray& path, const QByteArray& section, const QByteArray& key)
{
    return readString(path, section, key, "\x01", 4) != "\x01" ||
           readString(path, section, key, "\x02", 4) != "\x02";
}
} // namespace

std::optional<QString> profileReadProblem(const QString& path)
{
    QFile file(path);
    if (path.isEmpty() || !file.exists())
        return std::nullopt;
    if (ansiPath(path).isEmpty())
        return noSpelling();
    if (QFileInfo(path).isDir())
        return folderOfThatName();
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    return std::nullopt;
}

std::optional<QByteArray> profileValue(const QString& path, const QByteArray& section,
                                       const QByteArray& key)
{
    const QByteArray file = ansiPath(path);
    if (file.isEmpty() || !hasKey(file, section, key))
        return std::nullopt;
    // The buffer grows until the value no longer fills it: a sealed value is never cut.
    for (DWORD size = 1024;; size *= 2) {
        QByteArray value = readString(file, section, key, "", size);
        if (value.size() < qsizetype(size) - 1 || size >= (1u << 24))
            return value;
    }
}

QByteArray profileString(const QString& path, const QByteArray& section, const QByteArray& key,
                         const QByteArray& defaultValue, int bufferSize)
{
    if (bufferSize <= 0)
        return {};
    const QByteArray file = ansiPath(path);
    if (file.isEmpty())
        return defaultValue.left(bufferSize - 1);
    return readString(file, section, key, defaultValue.constData(), DWORD(bufferSize));
}

qint32 profileInt(const QString& path, const QByteArray& section, const QByteArray& key,
                  qint32 defaultValue)
{
    const QByteArray file = ansiPath(path);
    if (file.isEmpty())
        return defaultValue;
    return qint32(GetPrivateProfileIntA(section.constData(), key.constData(), defaultValue,
                                        file.constData()));
}

// The system's profile functions rewrite the file in place, where a run killed in the middle
// leaves it cut short. Our writer makes the same lines (one with a line end in it is left out),
// and the log's replacement puts them in place in one step with the file's ACL and attributes.
// A new file is made for the user alone first, and the replacement keeps that.
bool writeProfileStrings(const QString& path, const QByteArray& section,
                         const ProfileEntries& entries, QString* reason, QStringList* notes)
{
    const QByteArray file = ansiPath(path);
    const QFileInfo info(path);
    if (file.isEmpty() || info.isDir()) {
        if (reason)
            *reason = file.isEmpty() ? noSpelling() : folderOfThatName();
        return false;
    }
    if (info.exists() && isUtf16(path))
        return writeBySystem(file, section, entries, reason);
    DWORD error = ERROR_SUCCESS;
    const bool created = !info.exists();
    if (created && !createPrivateFile(path, error)) {
        if (reason)
            *reason = qt_error_string(int(error));
        return false;
    }
    WholeFileReplacement how;
    how.edit = [&](const QByteArray& old, QString& why) -> std::optional<QByteArray> {
        return withProfileValues(old, section, entries, why);
    };
    how.busyRetries = profileBusyRetries;
    const std::optional<QString> failure = replaceWholeFile(path, how, notes);
    // The empty file made above goes again; one the replacement filled stays.
    if (failure && created && QFileInfo(path).size() == 0)
        DeleteFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()));
    if (failure && reason)
        *reason = *failure;
    return !failure;
}
