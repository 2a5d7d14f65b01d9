// The profile manager's list as read back from a settings file the user may
// have edited: the input's lines are the stored texts, the first the count
// ("PROFILE00"), the others the entries. Whatever they hold, the list is at
// most 99 paths, none empty, each one that was stored under a counted key or
// the working copy.

#include "storage/profilelist.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

using namespace tesmarin;

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::map<std::string, std::string> settings;
    for (int number = 0; !input.empty(); ++number) {
        const std::size_t end = input.find('\n');
        settings[storage::profileListKey(number)] = std::string(input.substr(0, end));
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    }
    const auto read = [&](const std::string& key) {
        const auto found = settings.find(key);
        return found == settings.end() ? std::string() : found->second;
    };
    const std::string workingCopy = "/documents/56545/$Profile0";
    const bool oldNameExists = size > 0 && data[0] % 2 == 1;
    const auto paths =
        storage::readProfileList(read, workingCopy, [&](const std::string&) { return oldNameExists; });

    const int count = storage::storedProfileCount(read(storage::profileListKey(0)));
    require(count >= 0 && count <= storage::kMostStoredProfiles);
    require(paths.size() <= std::size_t(count));
    for (const std::string& path : paths) {
        require(!path.empty());
        bool stored = path == workingCopy;
        for (int i = 1; i <= count && !stored; ++i)
            stored = read(storage::profileListKey(i)) == path;
        require(stored);
    }
    return 0;
}
