#pragma once

#include <string_view>
#include <vector>

namespace tesmarin::platform {

// Processes of the current user, other than this one, whose executable file
// is named `executableName` (file name only, e.g. "tesmarin"). Processes the
// user may not inspect are not seen.
std::vector<long> findProcesses(std::string_view executableName);

inline bool isProcessRunning(std::string_view executableName)
{
    return !findProcesses(executableName).empty();
}

} // namespace tesmarin::platform
