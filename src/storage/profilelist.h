#pragma once

// The profile manager's list as the settings keep it: "PROFILE00" holds the
// number of entries, "PROFILE01" and on the paths. Whatever the settings
// file holds (it is the user's to edit), reading it back gives at most
// kMostStoredProfiles paths and no empty one.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tesmarin::storage {

// Two digits number the entries.
inline constexpr int kMostStoredProfiles = 99;

// "PROFILE00" for the count, "PROFILE01" and on for the entries.
std::string profileListKey(int number);

// The count as stored: decimal, an optional sign, spaces around it allowed;
// anything else counts as none. At most kMostStoredProfiles.
int storedProfileCount(std::string_view text);

// Reads the list back. `read` gives a key's text (empty when not stored).
// Lists stored before paths were kept whole name the working copy with
// ".tsm" appended, a file that never existed: such an entry stands for
// `workingCopy` again while `exists` says that no such file is there.
std::vector<std::string> readProfileList(const std::function<std::string(const std::string& key)>& read,
                                         const std::string& workingCopy,
                                         const std::function<bool(const std::string& path)>& exists);

} // namespace tesmarin::storage
