// The system's texts of the common file-system reasons on Windows: FormatMessageW's, as the log
// file's layer gives them, and Qt's, which the profile file's layer gives.
#include "platform/FileReason.h"

#include <initializer_list>
#include <windows.h>

namespace {

QString formatted(DWORD error)
{
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const QString reason = text ? QString::fromWCharArray(text).trimmed() : QString();
    LocalFree(text);
    return reason;
}

QStringList textsOf(std::initializer_list<DWORD> errors)
{
    QStringList texts;
    for (DWORD error : errors)
        texts << formatted(error) << qt_error_string(int(error));
    texts.removeAll(QString());
    texts.removeDuplicates();
    return texts;
}

} // namespace

QStringList systemTextsOf(FileReason reason)
{
    switch (reason) {
    case FileReason::NoSpace:
        return textsOf({ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL});
    case FileReason::NoPermission:
        return textsOf({ERROR_ACCESS_DENIED});
    case FileReason::ReadOnly:
        return textsOf({ERROR_WRITE_PROTECT});
    case FileReason::HeldByAnotherRun:
        return textsOf({ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION});
    case FileReason::NoSuchFolder:
        return textsOf({ERROR_PATH_NOT_FOUND});
    }
    return {};
}
