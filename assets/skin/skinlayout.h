#pragma once

// The one description of the default skin: where every control of the four
// skinned dialogs sits, how each is drawn, which pictures each dialog has and
// what each picture shows. tesmarin_skingen writes the INI files and renders
// every picture from these tables, so coordinates and pictures always agree.

#include <string>
#include <vector>

namespace tesmarin::skin {

struct Rect
{
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    int right() const { return x + w; }
    int bottom() const { return y + h; }
};

// What a control looks like in the dialog's pictures. `Place` controls
// (texts, lists, combos, sliders, picture statics) are drawn by the program;
// the pictures show only the surface under them.
enum class Art
{
    Place,
    Blank,  // an image button with no face of its own: the surface shows through
    Keycap, // a key of the grid, a G key or Fn, legend in the picture
    Button, // push button whose caption the program draws (fixed caption colours)
    PrimaryButton,
    Segment,      // one part of a segmented choice; caption drawn by the program
    LabelSegment, // segment whose label is part of the picture (report rate)
    ToolIcon,     // small window-frame icon button (help, menu, minimise, close, links)
    IconButton,   // push button showing only an icon (no caption anywhere)
    Field,        // profile-name field; caption drawn by the program
    LockLed,      // lock indicator: lit in the hover picture
    BankLed,      // G-key bank indicator: A in the normal picture, B in the hover picture
    FlipBar,      // flip indicator over F1-F4
    FlipToggle,
    Version,   // version label: the same in every picture
    Tab,       // page tab of the key editor; caption drawn by the program
    PagePanel, // the key editor's mask button: shows the page's own surface
    TitleArt,  // the key editor's title picture
};

// The five looks of an image button, in the order the dialogs list them.
enum class Look
{
    Normal,
    Hover,
    Pressed,
    Disabled,
    Marked,
};
constexpr int kLookCount = 5;

// Which whole-dialog picture each look of a button is cut from (empty: the
// control takes the look of the picture it is drawn in, see Picture::look).
using Faces = std::vector<std::string>;

// The key editor's picture sets; each set's page area shows that page.
enum class Page
{
    None,
    Key,
    Macro,
    MacroOnly, // the second macro set: buttons that macro-only mode switches off
    Media,
    Function,
};

struct Control
{
    std::string key; // skin key in section BUTTONINFO
    Rect rect;
    Art art = Art::Place;
    std::string label;      // keycap legend ("!\n1" = shifted over base), icon name or picture label
    Faces faces;            // normal, hover, pressed, disabled, marked
    Page page = Page::None; // only drawn in pictures of this page (None: in every picture)
};

// Section BUTTONINFO2: the corner, in another picture, of a two-key button's faces.
struct Origin
{
    std::string key;
    Rect rect; // x, y: the corner plus one; w, h: the size of the face
};

enum class PanelStyle
{
    Header,   // top band with the divider under it
    Card,     // raised group box
    Plate,    // the keyboard's plate
    Well,     // sunken area (list, path field)
    Footer,   // divider above the bottom buttons
    Wordmark, // logo glyph and the program's name
};

struct Panel
{
    Rect rect;
    PanelStyle style;
    Page page = Page::None;
};

// A whole-dialog picture: the surface with every button in the look that
// the picture gives it (the look of its first face that names this file, in
// the order normal, hover, marked, disabled, pressed; `look` for buttons
// without faces). Drawn one pixel up and left of the control places, as
// buttons cut their faces at (x - 1, y - 1).
struct Picture
{
    std::string file;
    Look look = Look::Normal;
    Page page = Page::None;
};

struct Dialog
{
    std::string ini;        // file name inside Skins/
    std::string background; // SCREEN Main
    std::string mask;       // SCREEN Mask
    int width = 0;
    int height = 0;
    int cornerRadius = 0;
    std::vector<std::pair<std::string, std::string>> screenExtras; // further SCREEN keys
    std::vector<Panel> panels;
    std::vector<Control> controls;
    std::vector<Origin> origins;
    std::vector<Picture> pictures; // whole-dialog state pictures (Background excluded)
};

// One key of the 104-key grid.
struct GridKey
{
    unsigned keyId; // scan code, +0x100 for E0 keys
    double col;     // left edge in key units from the main block's left edge
    double row;     // top edge in key units from the function row
    double width;   // in key units
    double height;
    const char* legend;
};

// Catalogue row of a key id (the skin key of a grid key is "KEY_%03X" of it).
constexpr unsigned rowOfKeyId(unsigned keyId)
{
    return keyId < 0x100 ? keyId : ((keyId - 0x80) & 0xFF);
}

const std::vector<GridKey>& gridKeys();

Dialog mainDialog();
Dialog profileDialog();
Dialog compositeDialog();
Dialog updateDialog();
std::vector<Dialog> allDialogs();

// Arrow.jpg: the flip arrows, cut at the BUTTONINFO2 origins of Main.ini.
constexpr int kArrowPictureWidth = 76;
constexpr int kArrowPictureHeight = 40;

// The lighting panel's bitmaps, all shown by picture controls of Main.ini.
constexpr int kToggleW = 52, kToggleH = 28;
constexpr int kDirectionW = 36, kDirectionH = 28;
constexpr int kSliderW = 150, kSliderH = 24;
constexpr int kRoundW = 28, kRoundH = 28;
constexpr int kSwatchW = 24, kSwatchH = 24;
constexpr int kBusyW = 24, kBusyH = 24;
constexpr int kLevelPictures = 26; // 0.bmp ... 25.bmp
constexpr int kBusyFrames = 10;    // jdt1.bmp ... jdt10.bmp

} // namespace tesmarin::skin
