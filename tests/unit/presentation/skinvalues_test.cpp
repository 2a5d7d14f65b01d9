/*
 * Tests the helpers that read values from a skin's ini file. They parse four-number rectangles the
 * way scanf would, place controls from the BUTTONINFO sections with a 1,1,1,1 fallback that
 * disables a button, choose the background and shape pictures, build picture paths inside a
 * folder, and read links with a fallback and a length cap. skinOf builds the ini in memory from
 * text, so no files are needed.
 */
#include "presentation/skinvalues.h"

#include "testbytes.h"

#include <gtest/gtest.h>

using namespace tesmarin::presentation;
using namespace tesmarin::presentation::test;

namespace {

CIniFile skinOf(std::string_view text)
{
    CIniFile ini;
    ini.loadFromBytes(bytesOf(text));
    return ini;
}

// A rectangle needs four comma-separated ints. Text after the fourth is ignored, blanks are
// skipped before a number but not before a comma, and signs are accepted. Fewer numbers, another
// separator or a value outside the 32-bit int range gives nullopt.
TEST(SkinValues, ParsesFourNumbersLikeScanf)
{
    const std::pair<const char*, std::optional<SkinRect>> cases[] = {
        {"120,40,60,20", SkinRect{120, 40, 60, 20}},
        {"120,40,60,20,followed by text", SkinRect{120, 40, 60, 20}},
        {"120,40,60,20x", SkinRect{120, 40, 60, 20}},
        {"1,1,1,1,x", SkinRect{1, 1, 1, 1}},
        {" 120,\t40, 60,  20", SkinRect{120, 40, 60, 20}}, // blanks before a number are skipped
        {"-5,+7,0,0", SkinRect{-5, 7, 0, 0}},
        {"2147483647,-2147483648,0,0", SkinRect{2147483647, -2147483647 - 1, 0, 0}},
        {"120 ,40,60,20", std::nullopt}, // but not before a comma
        {"120,40,60", std::nullopt},
        {"120,40,60,", std::nullopt},
        {"120;40;60;20", std::nullopt},
        {"x,40,60,20", std::nullopt},
        {"", std::nullopt},
        {"2147483648,0,0,0", std::nullopt},
        {"99999999999999999999999,0,0,0", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseSkinRect(text), expected) << '"' << text << '"';
}

// Keys match without regard to case. A missing key or one with fewer than four numbers gives
// {1,1,1,1}. A rectangle at 1,1 disables its button even with a real size, such as {1,1,60,20}.
TEST(SkinValues, PlacesControlsFromButtonInfo)
{
    const CIniFile skin = skinOf("[BUTTONINFO]\n"
                                 "CONTROL_OK=120,40,60,20,a comment\n"
                                 "KEY_01E=10,200,38,38\n"
                                 "SHORT=120,40,60\n"
                                 "[BUTTONINFO2]\n"
                                 "UP_ARROW_LEFT1=300,12,9,9\n"
                                 "HALF=300,12\n");
    EXPECT_EQ(skinRect(skin, "CONTROL_OK"), (SkinRect{120, 40, 60, 20}));
    EXPECT_EQ(skinRect(skin, "key_01e"), (SkinRect{10, 200, 38, 38}));

    const SkinRect missing = skinRect(skin, "FUNC_G9");
    EXPECT_EQ(missing, (SkinRect{1, 1, 1, 1}));
    EXPECT_TRUE(missing.disablesButton());
    EXPECT_EQ(skinRect(skin, "SHORT"), (SkinRect{1, 1, 1, 1})); // fewer than four numbers: as if missing
    EXPECT_FALSE(skinRect(skin, "CONTROL_OK").disablesButton());
    EXPECT_TRUE((SkinRect{1, 1, 60, 20}).disablesButton());

    EXPECT_EQ(skinCorner(skin, "UP_ARROW_LEFT1"), (SkinCorner{300, 12}));
    EXPECT_EQ(skinCorner(skin, "HALF"), (SkinCorner{1, 1}));
    // By default the key is found in [BUTTONINFO2]; naming kSectionButtonInfo looks only there,
    // where the key is absent, so the 1,1 fallback is returned.
    EXPECT_EQ(skinCorner(skin, "UP_ARROW_LEFT1", kSectionButtonInfo), (SkinCorner{1, 1}));
}

// Without a Mask the shape is the background picture; an empty Main leaves both empty.
TEST(SkinValues, ShapeDefaultsToTheBackground)
{
    const ScreenPictures both = screenPictures(skinOf("[SCREEN]\nMain=main.jpg\nMask=mask.bmp\n"));
    EXPECT_EQ(both.background, "main.jpg");
    EXPECT_EQ(both.shape, "mask.bmp");

    const ScreenPictures noMask = screenPictures(skinOf("[SCREEN]\nMain=main.jpg\n"));
    EXPECT_EQ(noMask.shape, "main.jpg");

    const ScreenPictures none = screenPictures(skinOf("[SCREEN]\nMain=\n"));
    EXPECT_EQ(none.background, "");
    EXPECT_EQ(none.shape, "");
}

// Backslashes act as separators, and a leading slash or backslash does not lead out of the folder.
// A name given as UTF-8 bytes gives the same path as the u8 literal.
TEST(SkinValues, PicturesLieInThePictureFolder)
{
    const std::filesystem::path folder = "/opt/tesmarin/Skins";
    EXPECT_EQ(skinPicturePath(folder, "main_normal.jpg"), folder / "main_normal.jpg");
    EXPECT_EQ(skinPicturePath(folder, "Lighting\\25.bmp"), folder / "Lighting" / "25.bmp");
    EXPECT_EQ(skinPicturePath(folder, "/etc/main.jpg"), folder / "etc" / "main.jpg");
    EXPECT_EQ(skinPicturePath(folder, "\\main.jpg"), folder / "main.jpg");
    EXPECT_EQ(skinPicturePath(folder, "\xE4\xB8\xBB.jpg"), folder / std::filesystem::path(u8"\u4E3B.jpg"));
}

// A missing key gives the fallback, and a long link is cut to its first 259 characters.
TEST(SkinValues, LinksFallBackWhenMissingAndAreCut)
{
    const std::string longLink = "https://example.org/" + std::string(400, 'a');
    const CIniFile skin = skinOf("[SCREEN]\nLink=https://example.org/\nTwitter_Link=" + longLink + "\n");
    EXPECT_EQ(screenLink(skin, kScreenLink, "fallback"), "https://example.org/");
    EXPECT_EQ(screenLink(skin, kScreenFacebookLink, "fallback"), "fallback");
    EXPECT_EQ(screenLink(skin, kScreenTwitterLink, "fallback"), longLink.substr(0, 259));
}

} // namespace
