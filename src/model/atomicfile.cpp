#include "model/atomicfile.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace tesmarin::model {

namespace {

// The mark that makes a temporary file this writer's: other programs name
// theirs ".<name>.tmp-…", and the clean-up must never take those.
constexpr std::string_view kTempMark = ".tesmarin-";
// A temporary file keeps at most this much of its target's name, so that the
// longest name a folder allows can still be saved.
constexpr std::size_t kTempNamePart = 32;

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

// Whether a name may be cut before `c` without splitting a character
// (UTF-8 continuation bytes; UTF-16 low surrogates).
template <typename Char> bool startsCharacter(Char c)
{
    if constexpr (sizeof(Char) == 1)
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    else
        return !(c >= Char(0xDC00) && c <= Char(0xDFFF));
}

// The target name cut to kTempNamePart at a character boundary.
template <typename Char> std::basic_string<Char> namePart(std::basic_string_view<Char> name)
{
    std::size_t length = std::min(name.size(), kTempNamePart);
    while (length > 1 && length < name.size() && !startsCharacter(name[length]))
        --length;
    return std::basic_string<Char>(name.substr(0, length));
}

// ".<name part>.tesmarin-<digits>-<digits>" with a name part of 1 to
// kTempNamePart characters.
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
    return markAt != head.npos && markAt >= 2 && markAt - 1 <= kTempNamePart &&
           isDigits(head.substr(markAt + mark.size()));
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

// A whole file is a file of one piece; each system has its own writePiecesAtomically.
bool writeFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                         std::error_code& error)
{
    const std::span<const std::uint8_t> whole[] = {bytes};
    return writePiecesAtomically(target, whole, error);
}

bool writeFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes)
{
    std::error_code ignored;
    return writeFileAtomically(target, bytes, ignored);
}

std::filesystem::path tempFileName(const std::filesystem::path& targetName, unsigned long process,
                                   unsigned serial)
{
    using Char = std::filesystem::path::value_type;
    std::filesystem::path name(".");
    name += namePart(std::basic_string_view<Char>(targetName.native()));
    name += std::string(kTempMark) + std::to_string(process) + "-" + std::to_string(serial);
    return name;
}

bool isTempFileName(const std::filesystem::path& fileName)
{
    using Char = std::filesystem::path::value_type;
    return matchesTempName(std::basic_string_view<Char>(fileName.native()));
}

std::filesystem::path finalTargetOf(const std::filesystem::path& target, std::error_code& error)
{
    // As many links as the system itself follows in one path.
    constexpr int kMaxLinks = 40;
    error.clear();
    std::filesystem::path path = target;
    for (int links = 0; links <= kMaxLinks; ++links) {
        const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
        if (status.type() == std::filesystem::file_type::not_found)
            error.clear(); // a new file
        if (error)
            return {};
        if (!std::filesystem::is_symlink(status))
            return path;
        const std::filesystem::path next = std::filesystem::read_symlink(path, error);
        if (error)
            return {};
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return {};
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
