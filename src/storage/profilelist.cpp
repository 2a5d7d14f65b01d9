/*
 * Builds the settings keys of the profile manager's list, parses the stored entry count and reads
 * the entries back, skipping empty ones and mapping the old working-copy name back to the current
 * one.
 */
#include "storage/profilelist.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace tesmarin::storage {

std::string profileListKey(int number)
{
    char key[24];
    // Two digits: 5 gives "PROFILE05"; the buffer holds the key for any int.
    std::snprintf(key, sizeof key, "PROFILE%02d", number);
    return key;
}

int storedProfileCount(std::string_view text)
{
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    // from_chars takes no '+', so one is dropped here; "-3" parses but is refused by count <= 0. "
    // 120 " gives 99.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    long long count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || count <= 0)
        return 0;
    return int(std::min<long long>(count, kMostStoredProfiles));
}

std::vector<std::string> readProfileList(const std::function<std::string(const std::string& key)>& read,
                                         const std::string& workingCopy,
                                         const std::function<bool(const std::string& path)>& exists)
{
    std::vector<std::string> paths;
    const int count = storedProfileCount(read(profileListKey(0)));
    const std::string oldWorkingCopy = workingCopy + ".tsm";
    for (int i = 1; i <= count; ++i) {
        std::string path = read(profileListKey(i));
        // Skipped entries make the list shorter than the count.
        if (path.empty())
            continue;
        if (path == oldWorkingCopy && !exists(path))
            path = workingCopy;
        paths.push_back(std::move(path));
    }
    return paths;
}

} // namespace tesmarin::storage
