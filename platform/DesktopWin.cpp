// The desktop on Windows: the MS Gothic fonts where installed, the starter's console.
#include "platform/Desktop.h"

#include <windows.h>

#include <QFontDatabase>
#include <QStringList>

namespace {
// The first family the system has; Qt knows Japanese families by both of their names.
QString firstInstalled(const QStringList& families)
{
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : families) {
        if (installed.contains(family, Qt::CaseInsensitive))
            return family;
    }
    return families.first();
}

void writeAll(HANDLE handle, const QByteArray& bytes)
{
    DWORD written = 0;
    WriteFile(handle, bytes.constData(), DWORD(bytes.size()), &written, nullptr);
}
} // namespace

void prepareDisplay() {}

QString uiFontFamily()
{
    return firstInstalled({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                           QStringLiteral("MS UI Gothic"), QStringLiteral("Meiryo UI"),
                           QStringLiteral("Yu Gothic UI"), QStringLiteral("IPAPGothic")});
}

QString fixedFontFamily()
{
    return firstInstalled({QStringLiteral("ＭＳ ゴシック"), QStringLiteral("MS Gothic"),
                           QStringLiteral("IPAGothic"), QStringLiteral("BIZ UDGothic")});
}

void printOutcomeLine(const QString& line)
{
    // Redirected by the starter (a file, a pipe): the line goes there, in the system's code page.
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error && error != INVALID_HANDLE_VALUE && GetFileType(error) != FILE_TYPE_UNKNOWN &&
        GetFileType(error) != FILE_TYPE_CHAR) {
        writeAll(error, line.toLocal8Bit() + "\r\n");
        return;
    }
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return; // started from Explorer or the Task Scheduler: nobody to tell
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    if (console != INVALID_HANDLE_VALUE) {
        const QString text = line + QStringLiteral("\r\n");
        DWORD written = 0;
        // The console shows Unicode whatever its code page.
        if (!WriteConsoleW(console, text.utf16(), DWORD(text.size()), &written, nullptr))
            writeAll(console, text.toLocal8Bit());
        CloseHandle(console);
    }
    FreeConsole();
}
