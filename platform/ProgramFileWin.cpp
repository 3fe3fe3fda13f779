// The program's own file on Windows, from GetModuleFileNameW for the running module.
#include "platform/ProgramFile.h"

#include <windows.h>

#include <algorithm>
#include <vector>

QString programFilePath()
{
    // Long paths do not fit MAX_PATH: the buffer grows until the name is no longer cut.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n == 0)
            return {};
        if (n < buffer.size())
            return QString::fromWCharArray(buffer.data(), int(n));
        if (buffer.size() >= 32768)
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

bool programFolderTakesSettings(const QString&)
{
    return true;
}

qsizetype fileNameStart(const QString& path)
{
    return std::max({path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'), path.lastIndexOf(u':')}) + 1;
}
