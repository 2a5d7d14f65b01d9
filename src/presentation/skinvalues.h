#pragma once

// The values of a dialog's skin file: where each control sits and which
// pictures the dialog is painted from.
//
//   [SCREEN]       Main=<background picture>  Mask=<shape picture>  links
//   [BUTTONINFO]   <control key>=x,y,w,h      (client coordinates, pixels)
//   [BUTTONINFO2]  <second key>=x,y,...       (a corner in a picture)

#include "presentation/inifile.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tesmarin::presentation {

inline constexpr std::string_view kSectionScreen = "SCREEN";
inline constexpr std::string_view kSectionButtonInfo = "BUTTONINFO";
inline constexpr std::string_view kSectionButtonInfo2 = "BUTTONINFO2";

inline constexpr std::string_view kScreenMain = "Main";
inline constexpr std::string_view kScreenMask = "Mask";
inline constexpr std::string_view kScreenLink = "Link";
inline constexpr std::string_view kScreenFacebookLink = "Facebook_Link";
inline constexpr std::string_view kScreenTwitterLink = "Twitter_Link";

// What a control key the skin leaves out reads as.
inline constexpr std::string_view kDefaultButtonInfo = "1,1,1,1,x";
// Link addresses are read into a 260-character buffer.
inline constexpr std::size_t kMaxLinkChars = 259;

struct SkinRect
{
    int x = 1;
    int y = 1;
    int w = 1;
    int h = 1;

    // A skin switches an image button off by leaving out its key, which
    // places it at 1, 1.
    bool disablesButton() const { return x == 1 && y == 1; }
    bool operator==(const SkinRect&) const = default;
};

struct SkinCorner
{
    int x = 1;
    int y = 1;
    bool operator==(const SkinCorner&) const = default;
};

struct ScreenPictures
{
    std::string background; // empty: the skin names none
    std::string shape;      // the background when the skin names no shape
};

// Reads "x,y,w,h" the way "%d,%d,%d,%d" does: blanks before each number are
// skipped, the commas must follow the numbers directly, and anything after
// the fourth number is ignored. nullopt when there are fewer than four
// numbers or one does not fit an int.
std::optional<SkinRect> parseSkinRect(std::string_view text);

// The control's place; a missing key, and a value with fewer than four
// numbers, give the default 1, 1, 1 x 1.
SkinRect skinRect(const CIniFile& skin, std::string_view key, std::string_view section = kSectionButtonInfo);

// The first two numbers of a key in the same format (two-key buttons take
// the corner of their faces from BUTTONINFO2); default 1, 1.
SkinCorner skinCorner(const CIniFile& skin, std::string_view key,
                      std::string_view section = kSectionButtonInfo2);

ScreenPictures screenPictures(const CIniFile& skin);

// A picture the skin names, in the skin's picture folder. The name is
// appended to the folder as written (a leading separator does not make it
// absolute), and a backslash separates folders as '/' does, as in skins made for
// Windows.
std::filesystem::path skinPicturePath(const std::filesystem::path& folder, std::string_view name);

// A link address of SCREEN; fallback when the key is missing.
std::string screenLink(const CIniFile& skin, std::string_view key, std::string_view fallback);

} // namespace tesmarin::presentation
