// Stands in for schtasks.exe when schedule-varnok.cmd is tested: writes the parameters it was
// given, one a line, to the file named by VARNOK_SCHTASKS_RECORD, and with VARNOK_SCHTASKS_RUN=1
// runs the command of /TR once as the Task Scheduler would (a command line of its own), adding
// "exit=N". Plain Win32, linked statically, so that it runs from any folder.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::wstring environment(const wchar_t* name)
{
    wchar_t buffer[32768];
    const DWORD n = GetEnvironmentVariableW(name, buffer, 32768);
    return n > 0 && n < 32768 ? std::wstring(buffer, n) : std::wstring();
}

void writeUtf8(FILE* out, const std::wstring& text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string bytes(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), bytes.data(), size, nullptr,
                        nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fputc('\n', out);
}

DWORD runTask(std::wstring command)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return 9999;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 9998;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    FILE* out = _wfopen(environment(L"VARNOK_SCHTASKS_RECORD").c_str(), L"ab");
    if (!out)
        return 2;
    std::wstring task;
    for (int i = 1; i < argc; ++i) {
        writeUtf8(out, argv[i]);
        if (_wcsicmp(argv[i], L"/TR") == 0 && i + 1 < argc)
            task = argv[i + 1];
    }
    if (environment(L"VARNOK_SCHTASKS_RUN") == L"1" && !task.empty())
        writeUtf8(out, L"exit=" + std::to_wstring(runTask(task)));
    std::fclose(out);
    return 0;
}
