/*
 * Starts the desktop's web browser on an address, and sends standard output and error to the
 * parent's console, through direct Windows calls.
 */
#include "WindowsShell.h"

#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <cstdio>

bool OpenWithSystemBrowser(const std::wstring& address, const std::wstring& file)
{
    // ShellExecute answers a code above 32 when the program started.
    const auto started = [](HINSTANCE code) { return reinterpret_cast<INT_PTR>(code) > 32; };
    wchar_t browser[MAX_PATH] = {};
    DWORD length = MAX_PATH;
    if (AssocQueryStringW(ASSOCF_NOTRUNCATE, ASSOCSTR_EXECUTABLE, L".html", L"open", browser, &length) == S_OK &&
        browser[0] != 0) {
        // The quotes keep an address with blanks in it a single argument.
        const std::wstring quoted = L"\"" + address + L"\"";
        if (started(ShellExecuteW(nullptr, L"open", browser, quoted.c_str(), nullptr, SW_SHOWNORMAL)))
            return true;
    }
    return started(ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
}

void UseParentConsole()
{
    // This fails when the parent has no console, and both streams then stay as they were.
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        (void)std::freopen("CONOUT$", "w", stdout);
        (void)std::freopen("CONOUT$", "w", stderr);
    }
}
