/*
 * Scans /proc for the entries that are numbers and skips this process. It matches each remaining
 * process by the file name its exe link points to. Entries whose link cannot be read are skipped,
 * and an error while iterating ends the scan with what was found so far.
 */
#include "platform/processlookup.h"

#include <charconv>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace tesmarin::platform {

std::vector<long> findProcesses(std::string_view executableName)
{
    namespace fs = std::filesystem;
    std::vector<long> found;
    const long self = static_cast<long>(::getpid());
    std::error_code error;
    // The error_code overloads keep the scan free of exceptions.
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        long pid = 0;
        const auto [last, parseError] = std::from_chars(name.data(), name.data() + name.size(), pid);
        // from_chars must consume the whole name, so entries such as "self" are rejected.
        if (parseError != std::errc() || last != name.data() + name.size() || pid == self)
            continue;
        // Only the owner (or root) may read the link; other users' processes stay unseen.
        std::error_code linkError;
        std::string target = fs::read_symlink(it->path() / "exe", linkError).string();
        if (linkError)
            continue;
        // A program replaced on disk while running still counts.
        constexpr std::string_view kDeleted = " (deleted)";
        // "/usr/bin/x (deleted)" becomes "/usr/bin/x".
        if (target.ends_with(kDeleted))
            target.resize(target.size() - kDeleted.size());
        // Only the file name is compared, so a match in any folder counts.
        if (fs::path(target).filename() == executableName)
            found.push_back(pid);
    }
    return found;
}

} // namespace tesmarin::platform
