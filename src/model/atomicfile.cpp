#include "model/atomicfile.h"

#include <string>
#include <string_view>

namespace tesmarin::model {

namespace {

constexpr std::string_view kTempMark = ".tmp-";

class WriteErrorCategory : public std::error_category
{
public:
    const char* name() const noexcept override { return "tesmarin.write"; }
    std::string message(int code) const override
    {
        switch (WriteError(code)) {
        case WriteError::NotRegularFile:
            return "not a regular file";
        }
        return "unknown write error";
    }
};

template <typename Char> bool isDigits(std::basic_string_view<Char> text)
{
    if (text.empty())
        return false;
    for (const Char c : text) {
        if (c < Char('0') || c > Char('9'))
            return false;
    }
    return true;
}

// ".<name>.tmp-<digits>-<digits>" with a name of at least one character.
template <typename Char> bool matchesTempName(std::basic_string_view<Char> name)
{
    if (name.size() < 2 || name.front() != Char('.'))
        return false;
    const std::size_t dash = name.rfind(Char('-'));
    if (dash == name.npos || !isDigits(name.substr(dash + 1)))
        return false;
    const std::basic_string_view<Char> head = name.substr(0, dash);
    const std::basic_string<Char> mark(kTempMark.begin(), kTempMark.end());
    const std::size_t markAt = head.rfind(mark);
    return markAt != head.npos && markAt >= 2 && isDigits(head.substr(markAt + mark.size()));
}

} // namespace

const std::error_category& writeErrorCategory()
{
    static const WriteErrorCategory category;
    return category;
}

std::error_code make_error_code(WriteError error)
{
    return {int(error), writeErrorCategory()};
}

std::filesystem::path tempFileName(const std::filesystem::path& targetName, unsigned long process,
                                   unsigned serial)
{
    std::filesystem::path name(".");
    name += targetName.native();
    name += std::string(kTempMark) + std::to_string(process) + "-" + std::to_string(serial);
    return name;
}

bool isTempFileName(const std::filesystem::path& fileName)
{
    using Char = std::filesystem::path::value_type;
    return matchesTempName(std::basic_string_view<Char>(fileName.native()));
}

void removeStaleTempFiles(const std::filesystem::path& folder, std::filesystem::file_time_type now)
{
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::filesystem::path& path = it->path();
        if (!isTempFileName(path.filename()))
            continue;
        std::error_code entryError;
        if (!std::filesystem::is_regular_file(it->symlink_status(entryError)) || entryError)
            continue;
        const std::filesystem::file_time_type written = it->last_write_time(entryError);
        if (!entryError && written < now - kStaleTempAge)
            std::filesystem::remove(path, entryError);
    }
}

} // namespace tesmarin::model
