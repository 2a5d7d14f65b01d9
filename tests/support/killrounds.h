#pragma once

// What the tests that kill a saving process at random moments share: the
// seed of a run (printed by the test; TESMARIN_KILL_SEED replays it), an
// exact sleep, and the writer's temporary files left in a folder. POSIX.

#include "model/atomicfile.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

#include <cerrno>
#include <time.h>

namespace tesmarin::test {

inline std::uint64_t killSeed()
{
    if (const char* given = std::getenv("TESMARIN_KILL_SEED"); given && *given)
        return std::strtoull(given, nullptr, 0);
    return std::random_device{}();
}

inline void sleepFor(std::chrono::nanoseconds delay)
{
    timespec t{time_t(delay.count() / 1'000'000'000), long(delay.count() % 1'000'000'000)};
    while (::clock_nanosleep(CLOCK_MONOTONIC, 0, &t, &t) == EINTR) {
    }
}

inline std::vector<std::filesystem::path> tempFilesIn(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (model::isTempFileName(entry.path().filename()))
            found.push_back(entry.path());
    return found;
}

// Makes the given files older than the writer's limit for stale temporaries.
inline void makeStale(const std::vector<std::filesystem::path>& files)
{
    const auto stale =
        std::filesystem::file_time_type::clock::now() - model::kStaleTempAge - std::chrono::seconds(5);
    for (const std::filesystem::path& p : files)
        std::filesystem::last_write_time(p, stale);
}

} // namespace tesmarin::test
