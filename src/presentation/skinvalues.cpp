/*
 * Reads a skin's control places, picture names and links, parsing each "x,y,w,h" value by hand
 * with the rules of scanf's "%d". skinRect and skinCorner both go through parseSkinRect and fall
 * back to the default 1, 1, 1 x 1.
 */
#include "presentation/skinvalues.h"

#include <algorithm>
#include <array>
#include <limits>

namespace tesmarin::presentation {

namespace {

// These are the six characters the C locale counts as white space, so the result does not depend
// on the current locale.
bool isScanfSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One "%d" at text[pos]: blanks, an optional sign, at least one digit.
std::optional<int> scanInt(std::string_view text, std::size_t& pos)
{
    while (pos < text.size() && isScanfSpace(text[pos]))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        negative = text[pos++] == '-';
    const std::size_t firstDigit = pos;
    // The magnitude may reach INT_MAX + 1 so that "-2147483648" reads as INT_MIN. "2147483648"
    // reaches the same magnitude but is refused below, and a longer run of digits stops one step
    // past the limit.
    long long magnitude = 0;
    constexpr long long kLimit = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        magnitude = magnitude * 10 + (text[pos++] - '0');
        if (magnitude > kLimit)
            return std::nullopt;
    }
    // A sign with no digit right after it, as in "-" or "+ 5", reads no number.
    if (pos == firstDigit)
        return std::nullopt;
    const long long v = negative ? -magnitude : magnitude;
    if (v > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(v);
}

} // namespace

std::optional<SkinRect> parseSkinRect(std::string_view text)
{
    std::array<int, 4> numbers{};
    std::size_t pos = 0;
    // A comma must follow the previous number directly, but scanInt skips blanks after it: "1,
    // 2,3,4" parses and "1 ,2,3,4" does not. The default "1,1,1,1,x" gives 1, 1, 1, 1.
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0) {
            if (pos >= text.size() || text[pos] != ',')
                return std::nullopt;
            ++pos;
        }
        const std::optional<int> n = scanInt(text, pos);
        if (!n)
            return std::nullopt;
        numbers[i] = *n;
    }
    return SkinRect{numbers[0], numbers[1], numbers[2], numbers[3]};
}

SkinRect skinRect(const CIniFile& skin, std::string_view key, std::string_view section)
{
    return parseSkinRect(skin.value(section, key, kDefaultButtonInfo)).value_or(SkinRect{});
}

SkinCorner skinCorner(const CIniFile& skin, std::string_view key, std::string_view section)
{
    // This goes through the four-number reader, so a value holding only two numbers still yields
    // 1, 1.
    const SkinRect r = skinRect(skin, key, section);
    return {r.x, r.y};
}

ScreenPictures screenPictures(const CIniFile& skin)
{
    ScreenPictures pictures;
    pictures.background = skin.value(kSectionScreen, kScreenMain);
    pictures.shape = skin.value(kSectionScreen, kScreenMask, pictures.background);
    return pictures;
}

std::filesystem::path skinPicturePath(const std::filesystem::path& folder, std::string_view name)
{
    std::u8string relative(name.begin(), name.end());
    std::replace(relative.begin(), relative.end(), u8'\\', u8'/');
    // relative_path drops any root, so "\pics\a.bmp" becomes folder/pics/a.bmp.
    return folder / std::filesystem::path(relative).relative_path();
}

std::string screenLink(const CIniFile& skin, std::string_view key, std::string_view fallback)
{
    return skin.value(kSectionScreen, key, fallback, kMaxLinkChars);
}

} // namespace tesmarin::presentation
