/*
 * Builds the skin layout of the program's four dialogs as plain Dialog values. Each dialog gets
 * its file names from dialog(), and then its pictures, panels and controls are filled in by hand
 * as pixel rectangles. Keyboard caps are placed in key units on the main window's plate:
 * gridKeys() lists them, and px() and keyRect() turn units into pixels from the grid's origin.
 * Each control names the five pictures (its faces) that its looks are cut from, and may name a
 * page set on the key editor. allDialogs() returns the four in a fixed order with the main window
 * first, and the generator takes the front entry as the main dialog.
 */
#include "skinlayout.h"

#include <cmath>
#include <cstdio>

namespace tesmarin::skin {

namespace {

// Key grid metrics: one key unit is kPitch pixels; neighbouring caps keep kGap
// pixels apart.
constexpr int kPitch = 42;
// kGap is taken off only the width and the height, so a cap keeps its left and top edges on the
// unit grid and the space falls to its right and below it.
constexpr int kGap = 4;

constexpr int kMainWidth = 1160;
constexpr int kMainHeight = 612;
// The right edge used below is 1160 - 28 = 1132; the Cancel button, the close icon and the last
// report-rate segment all end there.
constexpr int kMargin = 28;

// Plate and key grid of the main window.
constexpr int kPlateTop = 196;
constexpr int kPlateBottom = 522;
constexpr int kGridLeft = 57; // left edge of the G-key block
// Integer arithmetic: 5 * 42 / 2 = 105, so the main block starts at x 162, two and a half units
// right of the G-key block at 57, leaving room for that block's two columns.
constexpr int kMainBlockLeft = kGridLeft + 5 * kPitch / 2;
constexpr int kGridTop = 232;

// lround rounds halves away from zero, so 1.25 units (52.5) give 53 pixels and 2.25 units (94.5)
// give 95; caps of the same fractional width always get the same pixel width.
int px(double units)
{
    return static_cast<int>(std::lround(units * kPitch));
}

// Example: Backspace at column 13, row 1.5 and two units wide gives x 162 + 546 = 708, y 232 + 63
// = 295, width 84 - 4 = 80 and height 42 - 4 = 38. The lowest caps, at row 5.5 or the two-high
// numpad keys at row 4.5, end at y 501, above the plate's bottom at 522.
Rect keyRect(double col, double row, double width, double height)
{
    return {kMainBlockLeft + px(col), kGridTop + px(row), px(width) - kGap, px(height) - kGap};
}

// The pictures of the main window, and the looks of its buttons as the main
// window takes them (normal, hover, pressed, disabled, marked).
const std::string kMainNormal = "main_normal.jpg";
const std::string kMainOver = "main_over.jpg";
const std::string kMainDown = "main_down.jpg";
const std::string kMainDisable = "main_disable.jpg";

// Where several entries name main_normal.jpg, the generator draws that picture with the earliest
// look in its own order whose face is that file, so each picture shows every control in exactly
// one look.
const Faces kKeyFaces{kMainNormal, kMainOver, kMainDown, kMainNormal, kMainDisable};
const Faces kWindowFaces{kMainNormal, kMainOver, kMainDown, kMainNormal, kMainNormal};
const Faces kApplyFaces{kMainNormal, kMainOver, kMainDown, kMainDisable, kMainNormal};
const Faces kLinkFaces{kMainNormal, kMainOver, kMainDisable, kMainNormal, kMainNormal};
// Indicators and the flip bar differ from an all-normal set only in their fifth entry; the version
// label takes every look from main_normal.jpg.
const Faces kIndicatorFaces{kMainNormal, kMainNormal, kMainNormal, kMainNormal, kMainOver};
const Faces kFlipBarFaces{kMainNormal, kMainNormal, kMainNormal, kMainNormal, kMainDisable};
const Faces kLabelFaces{kMainNormal, kMainNormal, kMainNormal, kMainNormal, kMainNormal};

// Three upper-case hex digits, zero padded: 28 gives "01C" and 0x152 gives "152". Larger values
// print more digits, and snprintf cuts the text off after seven characters.
std::string hex3(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%03X", value);
    return text;
}

// A dialog's own files: its INI file, the background "<stem>_bg.jpg" and the
// shape "<stem>_mask.bmp".
Dialog dialog(const std::string& ini, const std::string& stem, int width, int height, int cornerRadius)
{
    // The background is saved as JPEG and the mask as BMP, because the generator chooses the
    // format from the .jpg extension.
    Dialog d;
    d.ini = ini;
    d.background = stem + "_bg.jpg";
    d.mask = stem + "_mask.bmp";
    d.width = width;
    d.height = height;
    d.cornerRadius = cornerRadius;
    return d;
}

} // namespace

// The table is built once, on the first call, and every caller shares the same vector by
// reference. Two-line legends put the shifted symbol first, and the space bar's legend is empty.
// Columns jump from 15 to 15.25 for the navigation cluster and to 18.5 for the number pad; a
// numpad cap at column 21.5 spans x 162 + 903 = 1065 to 1103, inside the plate's right edge at
// 1132.
const std::vector<GridKey>& gridKeys()
{
    // A true ANSI 104-key layout; columns and rows in key units, the function
    // row at row 0 and the main block half a unit below it.
    static const std::vector<GridKey> keys = {
        // Function row
        {0x001, 0, 0, 1, 1, "Esc"},
        {0x03B, 2, 0, 1, 1, "F1"},
        {0x03C, 3, 0, 1, 1, "F2"},
        {0x03D, 4, 0, 1, 1, "F3"},
        {0x03E, 5, 0, 1, 1, "F4"},
        {0x03F, 6.5, 0, 1, 1, "F5"},
        {0x040, 7.5, 0, 1, 1, "F6"},
        {0x041, 8.5, 0, 1, 1, "F7"},
        {0x042, 9.5, 0, 1, 1, "F8"},
        {0x043, 11, 0, 1, 1, "F9"},
        {0x044, 12, 0, 1, 1, "F10"},
        {0x057, 13, 0, 1, 1, "F11"},
        {0x058, 14, 0, 1, 1, "F12"},
        {0x137, 15.25, 0, 1, 1, "PrtSc"},
        {0x046, 16.25, 0, 1, 1, "ScrLk"},
        {0x045, 17.25, 0, 1, 1, "Pause"},
        // Number row
        {0x029, 0, 1.5, 1, 1, "~\n`"},
        {0x002, 1, 1.5, 1, 1, "!\n1"},
        {0x003, 2, 1.5, 1, 1, "@\n2"},
        {0x004, 3, 1.5, 1, 1, "#\n3"},
        {0x005, 4, 1.5, 1, 1, "$\n4"},
        {0x006, 5, 1.5, 1, 1, "%\n5"},
        {0x007, 6, 1.5, 1, 1, "^\n6"},
        {0x008, 7, 1.5, 1, 1, "&\n7"},
        {0x009, 8, 1.5, 1, 1, "*\n8"},
        {0x00A, 9, 1.5, 1, 1, "(\n9"},
        {0x00B, 10, 1.5, 1, 1, ")\n0"},
        {0x00C, 11, 1.5, 1, 1, "_\n-"},
        {0x00D, 12, 1.5, 1, 1, "+\n="},
        {0x00E, 13, 1.5, 2, 1, "Backspace"},
        {0x152, 15.25, 1.5, 1, 1, "Ins"},
        {0x147, 16.25, 1.5, 1, 1, "Home"},
        {0x149, 17.25, 1.5, 1, 1, "PgUp"},
        {0x145, 18.5, 1.5, 1, 1, "Num\nLock"},
        {0x135, 19.5, 1.5, 1, 1, "/"},
        {0x037, 20.5, 1.5, 1, 1, "*"},
        {0x04A, 21.5, 1.5, 1, 1, "-"},
        // Top letter row
        {0x00F, 0, 2.5, 1.5, 1, "Tab"},
        {0x010, 1.5, 2.5, 1, 1, "Q"},
        {0x011, 2.5, 2.5, 1, 1, "W"},
        {0x012, 3.5, 2.5, 1, 1, "E"},
        {0x013, 4.5, 2.5, 1, 1, "R"},
        {0x014, 5.5, 2.5, 1, 1, "T"},
        {0x015, 6.5, 2.5, 1, 1, "Y"},
        {0x016, 7.5, 2.5, 1, 1, "U"},
        {0x017, 8.5, 2.5, 1, 1, "I"},
        {0x018, 9.5, 2.5, 1, 1, "O"},
        {0x019, 10.5, 2.5, 1, 1, "P"},
        {0x01A, 11.5, 2.5, 1, 1, "{\n["},
        {0x01B, 12.5, 2.5, 1, 1, "}\n]"},
        {0x02B, 13.5, 2.5, 1.5, 1, "|\n\\"},
        {0x153, 15.25, 2.5, 1, 1, "Del"},
        {0x14F, 16.25, 2.5, 1, 1, "End"},
        {0x151, 17.25, 2.5, 1, 1, "PgDn"},
        {0x047, 18.5, 2.5, 1, 1, "7\nHome"},
        {0x048, 19.5, 2.5, 1, 1, "8\n\u2191"},
        {0x049, 20.5, 2.5, 1, 1, "9\nPgUp"},
        {0x04E, 21.5, 2.5, 1, 2, "+"},
        // Home row
        {0x03A, 0, 3.5, 1.75, 1, "Caps Lock"},
        {0x01E, 1.75, 3.5, 1, 1, "A"},
        {0x01F, 2.75, 3.5, 1, 1, "S"},
        {0x020, 3.75, 3.5, 1, 1, "D"},
        {0x021, 4.75, 3.5, 1, 1, "F"},
        {0x022, 5.75, 3.5, 1, 1, "G"},
        {0x023, 6.75, 3.5, 1, 1, "H"},
        {0x024, 7.75, 3.5, 1, 1, "J"},
        {0x025, 8.75, 3.5, 1, 1, "K"},
        {0x026, 9.75, 3.5, 1, 1, "L"},
        {0x027, 10.75, 3.5, 1, 1, ":\n;"},
        {0x028, 11.75, 3.5, 1, 1, "\"\n'"},
        {0x01C, 12.75, 3.5, 2.25, 1, "Enter"},
        {0x04B, 18.5, 3.5, 1, 1, "4\n\u2190"},
        {0x04C, 19.5, 3.5, 1, 1, "5"},
        {0x04D, 20.5, 3.5, 1, 1, "6\n\u2192"},
        // Bottom letter row
        {0x02A, 0, 4.5, 2.25, 1, "Shift"},
        {0x02C, 2.25, 4.5, 1, 1, "Z"},
        {0x02D, 3.25, 4.5, 1, 1, "X"},
        {0x02E, 4.25, 4.5, 1, 1, "C"},
        {0x02F, 5.25, 4.5, 1, 1, "V"},
        {0x030, 6.25, 4.5, 1, 1, "B"},
        {0x031, 7.25, 4.5, 1, 1, "N"},
        {0x032, 8.25, 4.5, 1, 1, "M"},
        {0x033, 9.25, 4.5, 1, 1, "<\n,"},
        {0x034, 10.25, 4.5, 1, 1, ">\n."},
        {0x035, 11.25, 4.5, 1, 1, "?\n/"},
        {0x036, 12.25, 4.5, 2.75, 1, "Shift"},
        {0x148, 16.25, 4.5, 1, 1, "\u2191"},
        {0x04F, 18.5, 4.5, 1, 1, "1\nEnd"},
        {0x050, 19.5, 4.5, 1, 1, "2\n\u2193"},
        {0x051, 20.5, 4.5, 1, 1, "3\nPgDn"},
        {0x11C, 21.5, 4.5, 1, 2, "Enter"},
        // Space row
        {0x01D, 0, 5.5, 1.25, 1, "Ctrl"},
        {0x15B, 1.25, 5.5, 1.25, 1, "Win"},
        {0x038, 2.5, 5.5, 1.25, 1, "Alt"},
        {0x039, 3.75, 5.5, 6.25, 1, ""},
        {0x138, 10, 5.5, 1.25, 1, "Alt"},
        {0x15C, 11.25, 5.5, 1.25, 1, "Win"},
        {0x15D, 12.5, 5.5, 1.25, 1, "Menu"},
        {0x11D, 13.75, 5.5, 1.25, 1, "Ctrl"},
        {0x14B, 15.25, 5.5, 1, 1, "\u2190"},
        {0x150, 16.25, 5.5, 1, 1, "\u2193"},
        {0x14D, 17.25, 5.5, 1, 1, "\u2192"},
        {0x052, 18.5, 5.5, 2, 1, "0\nIns"},
        {0x053, 20.5, 5.5, 1, 1, ".\nDel"},
    };
    return keys;
}

// The generator only writes the files listed in d.pictures, so a new face file named by a control
// must also be added there.
Dialog mainDialog()
{
    Dialog d = dialog("Main.ini", "main", kMainWidth, kMainHeight, 18);
    // These go into the [SCREEN] section as key=value lines, after Main and Mask and in this
    // order.
    d.screenExtras = {{"Link", "https://tesmarin.example/"},
                      {"Facebook_Link", "https://www.facebook.com/"},
                      {"Twitter_Link", "https://twitter.com/"}};
    // Only file names are given, so the look and page of each picture keep their default member
    // values.
    d.pictures = {{kMainNormal}, {kMainOver}, {kMainDown}, {kMainDisable}};

    const int right = kMainWidth - kMargin;
    // From top to bottom: the header covers 0 to 60, the card 116 to 186, the plate 196 to 522 and
    // a one-pixel footer rule sits at 536; the footer controls occupy 550 to 586 within the height
    // of 612.
    d.panels = {
        {{0, 0, kMainWidth, 60}, PanelStyle::Header},
        {{kMargin, 14, 200, 32}, PanelStyle::Wordmark},
        {{kMargin, 116, right - kMargin, 70}, PanelStyle::Card},
        {{kMargin, kPlateTop, right - kMargin, kPlateBottom - kPlateTop}, PanelStyle::Plate},
        {{kMargin, 536, right - kMargin, 1}, PanelStyle::Footer},
    };

    auto& c = d.controls;
    // Header: the profile name, the links and the window's own buttons.
    // The field holds a profile name of 32 characters in the program's caption
    // font, CJK included, beside its icon.
    c.push_back({"FUNC_PROFILES", {244, 14, 520, 32}, Art::Field, "", kWindowFaces});
    c.push_back({"FUNC_SWITCH", {776, 18, 24, 24}, Art::Blank});
    const char* const headerIcons[][2] = {
        {"SOLVIN_LINK", "globe"},   {"FACEBOOK_LINK", "facebook"}, {"TWITTER_LINK", "twitter"},
        {"CONTROL_HELP", "help"},   {"CONTROL_MENU", "menu"},      {"CONTROL_MINIMIZE", "minimize"},
        {"CONTROL_CLOSE", "close"},
    };
    // The start is 1132 - 252 + 6 - 12 = 874, so the three links land at 874, 910 and 946. Help
    // moves 12 further to 994, menu lands at 1030 and minimize at 1066, and the close icon at 1102
    // ends exactly at the right margin, 1132. The -12 pays back the extra air added before help.
    int iconX = right - 7 * 36 + 6 - 12;
    for (const auto& [key, icon] : headerIcons) {
        // Keys containing LINK take kLinkFaces; the four window buttons take kWindowFaces.
        const bool link = std::string(key).find("LINK") != std::string::npos;
        if (std::string(key) == "CONTROL_HELP")
            iconX += 12; // a little air between the links and the window buttons
        c.push_back({key, {iconX, 15, 30, 30}, Art::ToolIcon, icon, link ? kLinkFaces : kWindowFaces});
        iconX += 36;
    }

    // Toolbar: on-board profiles, editors, report rate.
    for (int p = 0; p < 3; ++p)
        c.push_back({"FUNC_PROFILE" + std::to_string(p + 1),
                     {kMargin + 112 * p, 72, 112, 32},
                     Art::Segment,
                     p == 0   ? "first"
                     : p == 2 ? "last"
                              : "",
                     kKeyFaces});
    // The three profile segments, each 112 wide, span x 28 to 364, which leaves a 20-pixel gap
    // before the macro button.
    c.push_back({"FUNC_MACRO", {384, 72, 132, 32}, Art::Button, "", kWindowFaces});
    c.push_back({"FUNC_DEFAULT", {524, 72, 120, 32}, Art::Button, "", kKeyFaces});
    c.push_back({"CONTROL_UsbStatic", {656, 78, 116, 20}});
    // Each segment's text is a position tag, a colon and its rate: "first:1000 Hz", ":500 Hz",
    // ":250 Hz" and "last:125 Hz". The segments are placed from the right margin: r = 0 sits at
    // 1132 - 352 = 780 and r = 3 at 1044, ending at 1132.
    const char* const rates[] = {"1000 Hz", "500 Hz", "250 Hz", "125 Hz"};
    for (int r = 0; r < 4; ++r)
        c.push_back({"FUNC_REPORT" + std::to_string(r + 1),
                     {right - 88 * (4 - r), 72, 88, 32},
                     Art::LabelSegment,
                     std::string(r == 0   ? "first:"
                                 : r == 3 ? "last:"
                                          : ":") +
                         rates[r],
                     kKeyFaces});

    // Lighting panel: captions above their controls. In mode 254 the user-mode
    // controls take the places of speed and direction, which that mode hides.
    c.push_back({"CONTROL_DengStatic", {44, 124, 200, 18}});
    c.push_back({"CONTROL_DengStaPic", {44, 146, kToggleW, kToggleH}});
    c.push_back({"CONTROL_XGcombox", {108, 146, 220, 28}});
    c.push_back({"CONTROL_LightStatic", {352, 124, kSliderW, 18}});
    c.push_back({"CONTROL_LightSlider", {352, 148, kSliderW, kSliderH}});
    c.push_back({"CONTROL_SpeedStatic", {526, 124, kSliderW, 18}});
    c.push_back({"CONTROL_SpeedSlider", {526, 148, kSliderW, kSliderH}});
    // The three suffixes give three sets of caption and direction pictures on the same places;
    // their keys differ, so the generator's duplicate-key check passes them.
    for (const std::string suffix : {"", "2", "3"}) {
        c.push_back({"CONTROL_BLFXStatic" + suffix, {700, 124, 100, 18}});
        c.push_back({"CONTROL_BLFXLStaPic" + suffix, {700, 146, kDirectionW, kDirectionH}});
        c.push_back({"CONTROL_BLFXRStaPic" + suffix, {740, 146, kDirectionW, kDirectionH}});
    }
    c.push_back({"CONTROL_umCombo", {526, 146, kSliderW, 28}});
    c.push_back({"CONTROL_USERgjStatic", {700, 124, 90, 18}});
    c.push_back({"CONTROL_USERgjStaPic1", {700, 146, kDirectionW, kDirectionH}});
    c.push_back({"CONTROL_USERgjStaPic2", {740, 146, kDirectionW, kDirectionH}});
    c.push_back({"CONTROL_HXsjsStatic", {800, 124, 96, 18}});
    c.push_back({"CONTROL_HXsjsStaPic", {800, 146, kRoundW, kRoundH}});
    c.push_back({"CONTROL_LEDsjsStatic", {904, 124, 120, 18}});
    c.push_back({"CONTROL_LEDsjsStaPic", {904, 146, kRoundW, kRoundH}});
    // The colour editors' button, at the card's right end.
    c.push_back({"CONTROL_ColourEdit", {1036, 146, 84, 28}});
    // Colour controls the panel keeps hidden: grouped at the card's right end.
    const char* const hiddenTexts[] = {
        "CONTROL_FYYSStatic",   "CONTROL_FYSJSStatic", "CONTROL_FYCFStatic",  "CONTROL_FYdjcfStatic",
        "CONTROL_FYggcfStatc",  "CONTROL_HXysStatic",  "CONTROL_JTysStatic",  "CONTROL_USERysStatic",
        "CONTROL_USERjsStatic", "CONTROL_TSysStatic",  "CONTROL_TSsjsStatic", "CONTROL_CDysStatic",
        "CONTROL_CDsjsStatic",
    };
    // All thirteen captions share one rectangle, and the twelve buttons below share another. The
    // generator's layout check rejects only repeated keys and places outside the window, so
    // stacked controls pass it.
    for (const char* key : hiddenTexts)
        c.push_back({key, {1000, 124, 120, 18}});
    const char* const hiddenButtons[] = {
        "CONTROL_FYYSButton", "CONTROL_FYSJSStaPic", "CONTROL_FYdjcfStaPic", "CONTROL_FYggcfStaPic",
        "CONTROL_HXysButton", "CONTROL_JTysButton",  "CONTROL_USERysButton", "CONTROL_USERjsButton",
        "CONTROL_TSysButton", "CONTROL_TSsjsStaPic", "CONTROL_CDysButton",   "CONTROL_CDsjsStaPic",
    };
    for (const char* key : hiddenButtons)
        c.push_back({key, {1000, 146, kRoundW, kRoundH}});
    const char* const swatches[] = {"CONTROL_HONGPIC", "CONTROL_HUANGPIC", "CONTROL_LVPIC", "CONTROL_LANPIC"};
    // The swatches step 28 pixels, at x 1000, 1028, 1056 and 1084, and sit two pixels lower than
    // the hidden buttons.
    for (int i = 0; i < 4; ++i)
        c.push_back({swatches[i], {1000 + 28 * i, 148, kSwatchW, kSwatchH}});

    // Keyboard plate: bank and lock indicators, flip controls, G keys, Fn, the grid.
    c.push_back({"LOCK_AB", {kGridLeft, 236, 80, 30}, Art::BankLed, "", kIndicatorFaces});
    // px(18.5) is 777, so the lights sit at x 939, 996 and 1053, starting above the number pad's
    // first column; the last one, 50 wide, ends at 1103, where the pad's right column ends.
    const char* const locks[][2] = {{"LOCK_NUM", "NUM"}, {"LOCK_CAPS", "CAPS"}, {"LOCK_SCROLL", "SCRL"}};
    for (int i = 0; i < 3; ++i)
        c.push_back({locks[i][0],
                     {kMainBlockLeft + px(18.5) + 57 * i, 236, 50, 30},
                     Art::LockLed,
                     locks[i][1],
                     kIndicatorFaces});
    // From left to right: toggle 246 to 272, arrow 276 to 288, bar 292 to 364, arrow 368 to 380
    // and toggle 384 to 410, with four pixels between each part.
    c.push_back({"FLIP_1", {246, 205, 26, 20}, Art::FlipToggle, "", kKeyFaces});
    c.push_back({"LEFT_ARROW", {276, 209, 12, 12}});
    c.push_back({"FLIP_0", {292, 207, 72, 16}, Art::FlipBar, "", kFlipBarFaces});
    c.push_back({"RIGHT_ARROW", {368, 209, 12, 12}});
    c.push_back({"FLIP_2", {384, 205, 26, 20}, Art::FlipToggle, "", kKeyFaces});
    // G1 to G5 fill column 0 at rows 1.5 to 5.5, and G6 to G9 fill column 1 at rows 1.5 to 4.5.
    // KEY_FN takes the slot left free in column 1 at row 5.5. The columns start at x 57 and 99,
    // and the second ends at 137, 25 pixels before the main block.
    for (int g = 0; g < 9; ++g) {
        const int column = g < 5 ? 0 : 1;
        const double row = 1.5 + (g < 5 ? g : g - 5);
        c.push_back({"FUNC_G" + std::to_string(g + 1),
                     {kGridLeft + px(column), kGridTop + px(row), kPitch - kGap, kPitch - kGap},
                     Art::Keycap,
                     "G" + std::to_string(g + 1),
                     kKeyFaces});
    }
    c.push_back({"KEY_FN",
                 {kGridLeft + kPitch, kGridTop + px(5.5), kPitch - kGap, kPitch - kGap},
                 Art::Keycap,
                 "Fn",
                 kKeyFaces});
    // Each grid key is named KEY_ followed by hex3 of rowOfKeyId applied to its id; two ids giving
    // the same name would be reported by the generator as a key placed twice.
    for (const GridKey& k : gridKeys())
        c.push_back({"KEY_" + hex3(rowOfKeyId(k.keyId)), keyRect(k.col, k.row, k.width, k.height),
                     Art::Keycap, k.legend, kKeyFaces});

    // Footer: version, busy indicator, Apply, OK, Cancel.
    c.push_back({"SOLVIN_VER", {kMargin, 556, 240, 24}, Art::Version, "", kLabelFaces});
    c.push_back({"CONTROL_JDTStatic", {732, 556, kBusyW, kBusyH}});
    // Apply, OK and Cancel step 124 pixels, so Cancel ends at 1132. Only Apply has
    // main_disable.jpg as its fourth face.
    c.push_back({"CONTROL2_APPLY", {768, 550, 116, 36}, Art::Button, "", kApplyFaces});
    c.push_back({"CONTROL_OK", {892, 550, 116, 36}, Art::PrimaryButton, "", kWindowFaces});
    c.push_back({"CONTROL_CANCEL", {1016, 550, 116, 36}, Art::Button, "", kWindowFaces});

    // Arrow.jpg holds the flip arrows: up and down for the left and the right
    // arrow, in two variants; the origins are the sprites' corners plus one.
    const char* const arrows[] = {"UP_ARROW_LEFT", "DOWN_ARROW_LEFT", "UP_ARROW_RIGHT", "DOWN_ARROW_RIGHT"};
    // Variant 1 origins lie at x 5, 23, 41 and 59 with y 5; variant 2 uses the same x values with
    // y 23; each is 12 by 12. The keys read, for example, UP_ARROW_LEFT1 and DOWN_ARROW_RIGHT2,
    // and they are written to [BUTTONINFO2].
    for (int variant = 1; variant <= 2; ++variant)
        for (int i = 0; i < 4; ++i)
            d.origins.push_back(
                {arrows[i] + std::to_string(variant), {4 + 18 * i + 1, 4 + 18 * (variant - 1) + 1, 12, 12}});
    return d;
}

// With only three pictures, the faces name down.jpg for both the third and fourth looks and
// normal.jpg for the fifth. The list at 25,71 sits one pixel inside the well at 24,70 on every
// side, ending at 495 and 285 against 496 and 286. The footer icons step 56 from x 24, and the
// right group ends at 496, 24 pixels from the edge.
Dialog profileDialog()
{
    Dialog d = dialog("Profile.ini", "profile", 520, 364, 16);
    const std::string normal = "Profile_normal.jpg", over = "Profile_over.jpg", down = "Profile_down.jpg";
    d.pictures = {{normal}, {over}, {down}};
    const Faces faces{normal, over, down, down, normal};
    d.panels = {
        {{0, 0, d.width, 56}, PanelStyle::Header},
        {{24, 12, 200, 32}, PanelStyle::Wordmark},
        {{24, 70, 472, 216}, PanelStyle::Well},
        {{24, 300, 472, 1}, PanelStyle::Footer},
    };
    d.controls = {
        {"DIALOG_TITLE", {240, 16, 256, 24}},
        {"PROGRAM_LIST", {25, 71, 470, 214}},
        {"FUNC_ADD", {24, 312, 48, 36}, Art::IconButton, "doc-plus", faces},
        {"FUNC_LOAD", {80, 312, 48, 36}, Art::IconButton, "folder", faces},
        {"FUNC_DELETE", {136, 312, 48, 36}, Art::IconButton, "trash", faces},
        {"FUNC_SEND", {192, 312, 48, 36}, Art::IconButton, "keyboard", faces},
        {"CONTROL2_APPLY", {320, 312, 52, 36}, Art::IconButton, "upload", faces},
        {"CONTROL_OK", {380, 312, 56, 36}, Art::IconButton, "check:primary", faces},
        {"CONTROL_CANCEL", {444, 312, 52, 36}, Art::IconButton, "cross", faces},
    };
    return d;
}

// These controls carry no faces, so the generator draws each of them in the look of the picture
// being made. Controls given the macro page are drawn only on the macro and macro2 pictures,
// because MacroOnly pictures also take Macro controls. The background has no picture, and the
// generator draws it with the key page set.
Dialog compositeDialog()
{
    Dialog d = dialog("Composite.ini", "composite", 780, 520, 16);
    // Four pictures per page set; the single-key, multimedia and function sets
    // use their normal picture as the disabled one.
    d.pictures = {
        {"key_normal.jpg", Look::Normal, Page::Key},
        {"key_over.jpg", Look::Hover, Page::Key},
        {"key_down.jpg", Look::Pressed, Page::Key},
        {"macro_normal.jpg", Look::Normal, Page::Macro},
        {"macro_over.jpg", Look::Hover, Page::Macro},
        {"macro_down.jpg", Look::Pressed, Page::Macro},
        {"macro_disable.jpg", Look::Disabled, Page::Macro},
        {"macro2_normal.jpg", Look::Normal, Page::MacroOnly},
        {"macro2_over.jpg", Look::Hover, Page::MacroOnly},
        {"macro2_down.jpg", Look::Pressed, Page::MacroOnly},
        {"macro2_disable.jpg", Look::Disabled, Page::MacroOnly},
        {"media_normal.jpg", Look::Normal, Page::Media},
        {"media_over.jpg", Look::Hover, Page::Media},
        {"media_down.jpg", Look::Pressed, Page::Media},
        {"function_normal.jpg", Look::Normal, Page::Function},
        {"function_over.jpg", Look::Hover, Page::Function},
        {"function_down.jpg", Look::Pressed, Page::Function},
    };
    d.panels = {
        {{0, 0, d.width, 68}, PanelStyle::Header},
        {{24, 464, d.width - 48, 1}, PanelStyle::Footer},
    };
    const Page macro = Page::Macro;
    // The tabs step 46 from y 84. The page panel spans x 204 to 756 and y 80 to 452, above the
    // footer rule at 464; Cancel also ends at 756, keeping a 24-pixel margin in the 780-wide
    // window.
    d.controls = {
        {"CONTROL_TITLE", {24, 14, 40, 40}, Art::TitleArt},
        {"KEY_SETTING", {76, 22, 420, 26}},
        {"CONTROL_KEY", {24, 84, 164, 40}, Art::Tab, "key"},
        {"CONTROL_MACRO", {24, 130, 164, 40}, Art::Tab, "macro"},
        {"CONTROL_MEDIA", {24, 176, 164, 40}, Art::Tab, "media"},
        {"CONTROL_FUNCTION", {24, 222, 164, 40}, Art::Tab, "function"},
        {"CONTROL_CLEAR", {24, 404, 78, 40}, Art::IconButton, "eraser"},
        {"CONTROL_OSK", {110, 404, 78, 40}, Art::IconButton, "keyboard"},
        {"CONTROL_MASK", {204, 80, 552, 372}, Art::PagePanel},
        // Single-key, multimedia and function pages share one place for their
        // prompt and their input; only one page shows at a time.
        {"TISHI_SINGLE_STATIC", {228, 104, 400, 24}},
        {"FUNC_KEY_INPUT", {228, 136, 320, 48}},
        {"MEDIA_SETTING_TISHI", {228, 104, 400, 24}},
        {"FUNC_MEDIA_SELECT", {228, 136, 320, 34}},
        {"FUNCTION_KEY_SETTING_TISHI", {228, 104, 400, 24}},
        {"FUNC_FUNCTION_SELECT", {228, 136, 320, 34}},
        // Macro page.
        {"MARCO_NAME_SETTING", {220, 96, 108, 24}},
        {"FUNC_MACRO_LIST", {334, 92, 300, 32}},
        {"FUNC_MACRO_ADD", {642, 92, 48, 32}, Art::IconButton, "plus", {}, macro},
        {"FUNC_MACRO_DELETE", {698, 92, 48, 32}, Art::IconButton, "minus", {}, macro},
        {"FUNC_MACRO_LIST2", {216, 134, 530, 196}},
        {"FUNC_MACRO_RECORD", {216, 340, 124, 32}, Art::Button, "record", {}, macro},
        {"FUNC_MACRO_DELETE2", {348, 340, 100, 32}, Art::Button, "", {}, macro},
        {"FUNC_MACRO_CLEAR", {456, 340, 100, 32}, Art::Button, "", {}, macro},
        {"FUNC_MACRO_CYCLES_PROMPT", {566, 344, 100, 24}},
        {"FUNC_MACRO_CYCLES", {672, 340, 74, 32}},
        {"FUNC_MACRO_UP_TOP", {216, 380, 124, 32}, Art::Button, "", {}, macro},
        {"FUNC_MACRO_UP", {348, 380, 124, 32}, Art::Button, "", {}, macro},
        {"FUNC_MACRO_DOWN", {480, 380, 124, 32}, Art::Button, "", {}, macro},
        {"FUNC_MACRO_DOWN_BOTTOM", {612, 380, 134, 32}, Art::Button, "", {}, macro},
        {"FUNC_MACRO_RECORD_DELAY", {218, 424, 20, 20}},
        {"FUNC_MACRO_RECORD_DELAY2", {244, 422, 320, 24}},
        // Footer.
        {"CONTROL_APPLY", {388, 474, 116, 34}, Art::Button},
        {"CONTROL_OK", {512, 474, 116, 34}, Art::PrimaryButton},
        {"CONTROL_CANCEL", {636, 474, 120, 34}, Art::Button},
    };
    return d;
}

// There are two pictures, and every face except the first names update_over.jpg, so all of a
// button's non-normal looks are cut from that one file.
Dialog updateDialog()
{
    Dialog d = dialog("UpdateDlg.ini", "update", 480, 224, 16);
    const std::string normal = "update_normal.jpg", over = "update_over.jpg";
    d.pictures = {{normal}, {over, Look::Hover}};
    const Faces faces{normal, over, over, over, over};
    d.panels = {
        {{0, 0, d.width, 56}, PanelStyle::Header},
        {{24, 12, 200, 32}, PanelStyle::Wordmark},
        {{24, 76, 376, 36}, PanelStyle::Well},
    };
    // The hidden combo box fills the top 28 of the path well's 36 rows, and the open button at 408
    // starts 8 pixels right of the well's end at 400.
    d.controls = {
        {"DIALOG_TITLE", {240, 16, 216, 24}},
        {"CONTROL_UPStatic", {32, 84, 360, 20}},
        {"CONTROL_OPENButton", {408, 76, 48, 36}, Art::IconButton, "folder", faces},
        {"CONTROL_UPButton", {24, 140, 140, 52}, Art::IconButton, "chip:primary", faces},
        {"CONTROL_BACKUPButton", {172, 140, 140, 52}, Art::IconButton, "save", faces},
        {"CONTROL_CUPButton", {320, 140, 136, 52}, Art::IconButton, "cross", faces},
        // Hidden drop-down list: kept inside the window under the path field.
        {"CONTROL_UPCombox", {24, 76, 376, 28}},
    };
    return d;
}

// The order is fixed: the generator takes the first entry as the main dialog for Arrow.jpg and the
// colour pictures, so mainDialog must stay first. Each call builds all four dialogs anew.
std::vector<Dialog> allDialogs()
{
    return {mainDialog(), profileDialog(), compositeDialog(), updateDialog()};
}

} // namespace tesmarin::skin
