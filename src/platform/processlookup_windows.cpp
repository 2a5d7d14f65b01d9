/*
 * Lists the ids of running processes whose executable name equals the given name with ".exe"
 * appended, compared without regard to case, by walking a snapshot of the process table; the list
 * is empty when no snapshot can be taken.
 */
#include "platform/processlookup.h"

#include <string>

// windows.h first: tlhelp32.h uses its types.
#include <windows.h>

#include <tlhelp32.h>

namespace tesmarin::platform {

std::vector<long> findProcesses(std::string_view executableName)
{
    std::vector<long> found;
    const std::wstring wanted = std::wstring(executableName.begin(), executableName.end()) + L".exe";
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return found;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    const DWORD self = ::GetCurrentProcessId();
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
        // The current process is left out even when its own name matches.
        if (entry.th32ProcessID != self && ::lstrcmpiW(entry.szExeFile, wanted.c_str()) == 0)
            found.push_back(static_cast<long>(entry.th32ProcessID));
    }
    ::CloseHandle(snapshot);
    return found;
}

} // namespace tesmarin::platform
