/*
 * Reads the generated default skin so tests can check it against what the program needs. Ini
 * parses a profile file into case-insensitive sections and keys, and rectOf with parseRect turns a
 * key's value into a QRect. load reads a picture from kSkinDir. The key-name lists are grouped per
 * dialog by dialogs() into DialogSkin records, each naming its file, its button and control keys
 * and its state pictures. A test can then cut each image button's face from a state picture with
 * faceOf, at the place rectOf returns.
 */
#pragma once

// The generated default skin as the program reads it, for the skin's tests
// and the renders of the screens: a small private-profile reader, the places
// and pictures it names, and what the program asks of each dialog's skin.
// The skin folder is the build's program folder's Skins.

#include "buildpaths.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRect>
#include <QRegularExpression>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace tesmarin::test::skin {

// The generated skin's folder.
inline const QDir kSkinDir(QString::fromUtf8(::tesmarin::test::build::programFolder()) +
                           QStringLiteral("/Skins"));

// --- A small private-profile reader ------------------------------------------

class Ini
{
public:
    // Parses the whole file at once, keeping no handle, so every later lookup works on the maps
    // filled here.
    explicit Ini(const QString& path)
    {
        QFile file(path);
        // When the file cannot be opened, readAll gives no bytes, so the maps stay empty and
        // isOpen reports the failure.
        m_ok = file.open(QIODevice::ReadOnly);
        QString section;
        // Splitting on an optional carriage return followed by a newline accepts both Windows and
        // Unix line endings.
        const QStringList lines =
            QString::fromUtf8(file.readAll()).split(QRegularExpression(QStringLiteral("\r?\n")));
        for (const QString& raw : lines) {
            const QString line = raw.trimmed();
            // Lines are trimmed first, so an indented ';' line is still skipped as a comment.
            if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
                continue;
            if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
                // For example "[ ButtonInfo ]" becomes "BUTTONINFO". Keys that come before the
                // first header go into an unnamed section.
                section = line.mid(1, line.size() - 2).trimmed().toUpper();
                m_order[section];
                continue;
            }
            const int eq = line.indexOf(QLatin1Char('='));
            // A line with no '=' gives -1, and a line starting with '=' would give an empty key;
            // both are skipped.
            if (eq <= 0)
                continue;
            const QString key = line.left(eq).trimmed().toUpper();
            auto& keys = m_values[section];
            // emplace fails on a key already seen, with case ignored, so the first value wins and
            // only its spelling goes into the order. For example, "Ok=1" then "OK=2" gives value
            // "1" and keys ["Ok"].
            if (keys.emplace(key, line.mid(eq + 1).trimmed()).second)
                m_order[section].append(line.left(eq).trimmed());
        }
    }
    bool isOpen() const { return m_ok; }
    // Both names are uppercased to match the stored form. nullopt tells a missing key apart from
    // one with an empty value.
    std::optional<QString> value(const QString& section, const QString& key) const
    {
        const auto s = m_values.find(section.toUpper());
        if (s == m_values.end())
            return std::nullopt;
        const auto k = s->second.find(key.toUpper());
        if (k == s->second.end())
            return std::nullopt;
        return k->second;
    }
    // Returns the keys in file order, spelled as first written, not uppercased.
    QStringList keys(const QString& section) const
    {
        const auto s = m_order.find(section.toUpper());
        return s == m_order.end() ? QStringList() : s->second;
    }

private:
    bool m_ok = false;
    // Maps each uppercased section to its uppercased keys, each with its trimmed value.
    std::map<QString, std::map<QString, QString>> m_values;
    // Maps each uppercased section to its key names in original spelling, in the order they
    // appear.
    std::map<QString, QStringList> m_order;
};

// "x,y,w,h" exactly as the skin writes it: four decimal numbers, nothing else.
inline std::optional<QRect> parseRect(const QString& value)
{
    // The regex is static, so it is compiled once. The anchors and the bare \d+ reject spaces,
    // signs and a fifth field, such as "1, 2,3,4" or "-1,2,3,4".
    static const QRegularExpression pattern(QStringLiteral("^(\\d+),(\\d+),(\\d+),(\\d+)$"));
    const QRegularExpressionMatch m = pattern.match(value);
    if (!m.hasMatch())
        return std::nullopt;
    // QString::toInt gives 0 when a run of digits overflows int, so such a value still yields a
    // rectangle.
    return QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
}

// Gives a null QRect when the key is missing or its value is not in the exact four-number form, so
// callers cannot tell these two cases apart.
inline QRect rectOf(const Ini& ini, const QString& key, const QString& section = QStringLiteral("BUTTONINFO"))
{
    const auto value = ini.value(section, key);
    return value ? parseRect(*value).value_or(QRect()) : QRect();
}

inline QImage load(const QString& name)
{
    QImageReader reader(kSkinDir.filePath(name));
    // The format is chosen from the file's bytes, not its extension. read() gives a null QImage
    // when the file is missing or unreadable.
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

// --- What the program asks of the skin -------------------------------------------

// The 104 key buttons of the main window, by key id (scan code, +0x100 for
// E0 keys), row by row from the left as they sit on an ANSI keyboard.
inline const std::vector<std::vector<unsigned>> kAnsiRows = {
    {0x001, 0x03B, 0x03C, 0x03D, 0x03E, 0x03F, 0x040, 0x041, 0x042, 0x043, 0x044, 0x057, 0x058, 0x137, 0x046,
     0x045},
    {0x029, 0x002, 0x003, 0x004, 0x005, 0x006, 0x007, 0x008, 0x009, 0x00A, 0x00B,
     0x00C, 0x00D, 0x00E, 0x152, 0x147, 0x149, 0x145, 0x135, 0x037, 0x04A},
    {0x00F, 0x010, 0x011, 0x012, 0x013, 0x014, 0x015, 0x016, 0x017, 0x018, 0x019,
     0x01A, 0x01B, 0x02B, 0x153, 0x14F, 0x151, 0x047, 0x048, 0x049, 0x04E},
    {0x03A, 0x01E, 0x01F, 0x020, 0x021, 0x022, 0x023, 0x024, 0x025, 0x026, 0x027, 0x028, 0x01C, 0x04B, 0x04C,
     0x04D},
    {0x02A, 0x02C, 0x02D, 0x02E, 0x02F, 0x030, 0x031, 0x032, 0x033, 0x034, 0x035, 0x036, 0x148, 0x04F, 0x050,
     0x051, 0x11C},
    {0x01D, 0x15B, 0x038, 0x039, 0x138, 0x15C, 0x15D, 0x11D, 0x14B, 0x150, 0x14D, 0x052, 0x053},
};

// A key's skin key is "KEY_%03X" of its catalogue row.
inline QString gridKey(unsigned keyId)
{
    // Ids below 0x100 are used as they are. For others, 0x80 is taken off and the result kept to
    // one byte: 0x11C becomes 0x9C, and 0x152 becomes 0xD2.
    const unsigned row = keyId < 0x100 ? keyId : ((keyId - 0x80) & 0xFF);
    // The width is 3 in base 16, padded with zeros, and toUpper makes the hex digits capitals:
    // 0x01E gives "KEY_01E" and 0x11C gives "KEY_09C".
    return QStringLiteral("KEY_%1").arg(row, 3, 16, QLatin1Char('0')).toUpper();
}

// The names come row by row in kAnsiRows order, left to right within each row.
inline QStringList gridKeys()
{
    QStringList keys;
    for (const auto& row : kAnsiRows)
        for (unsigned id : row)
            keys << gridKey(id);
    return keys;
}

inline QStringList gKeys()
{
    QStringList keys;
    // Gives FUNC_G1 through FUNC_G9, nine names.
    for (int g = 1; g <= 9; ++g)
        keys << QStringLiteral("FUNC_G%1").arg(g);
    return keys;
}

// The main window's image buttons besides the G keys and the key grid. dialogs() adds this list
// after those two.
inline const QStringList kMainFaced = {
    QStringLiteral("CONTROL_OK"),     QStringLiteral("CONTROL_CANCEL"),   QStringLiteral("CONTROL_HELP"),
    QStringLiteral("CONTROL_CLOSE"),  QStringLiteral("CONTROL_MINIMIZE"), QStringLiteral("CONTROL_MENU"),
    QStringLiteral("CONTROL2_APPLY"), QStringLiteral("SOLVIN_LINK"),      QStringLiteral("SOLVIN_VER"),
    QStringLiteral("FACEBOOK_LINK"),  QStringLiteral("TWITTER_LINK"),     QStringLiteral("FLIP_0"),
    QStringLiteral("FLIP_1"),         QStringLiteral("FLIP_2"),           QStringLiteral("FUNC_DEFAULT"),
    QStringLiteral("FUNC_MACRO"),     QStringLiteral("FUNC_PROFILES"),    QStringLiteral("FUNC_PROFILE1"),
    QStringLiteral("FUNC_PROFILE2"),  QStringLiteral("FUNC_PROFILE3"),    QStringLiteral("FUNC_REPORT1"),
    QStringLiteral("FUNC_REPORT2"),   QStringLiteral("FUNC_REPORT3"),     QStringLiteral("FUNC_REPORT4"),
    QStringLiteral("FUNC_SWITCH"),    QStringLiteral("KEY_FN"),           QStringLiteral("LOCK_AB"),
    QStringLiteral("LOCK_CAPS"),      QStringLiteral("LOCK_NUM"),         QStringLiteral("LOCK_SCROLL"),
};

inline QStringList mainPlaced()
{
    // The arrows come first, then the fixed control names, then the three groups of suffixed
    // names.
    QStringList keys = {QStringLiteral("LEFT_ARROW"), QStringLiteral("RIGHT_ARROW")};
    for (const char* key :
         {"CONTROL_UsbStatic",     "CONTROL_DengStatic",   "CONTROL_DengStaPic",   "CONTROL_XGcombox",
          "CONTROL_JDTStatic",     "CONTROL_LightStatic",  "CONTROL_LightSlider",  "CONTROL_SpeedStatic",
          "CONTROL_SpeedSlider",   "CONTROL_umCombo",      "CONTROL_USERgjStatic", "CONTROL_USERgjStaPic1",
          "CONTROL_USERgjStaPic2", "CONTROL_HXsjsStatic",  "CONTROL_HXsjsStaPic",  "CONTROL_LEDsjsStatic",
          "CONTROL_LEDsjsStaPic",  "CONTROL_FYYSStatic",   "CONTROL_FYYSButton",   "CONTROL_FYSJSStaPic",
          "CONTROL_FYSJSStatic",   "CONTROL_FYCFStatic",   "CONTROL_FYdjcfStatic", "CONTROL_FYggcfStatc",
          "CONTROL_FYdjcfStaPic",  "CONTROL_FYggcfStaPic", "CONTROL_HONGPIC",      "CONTROL_HUANGPIC",
          "CONTROL_LVPIC",         "CONTROL_LANPIC",       "CONTROL_HXysStatic",   "CONTROL_HXysButton",
          "CONTROL_JTysStatic",    "CONTROL_JTysButton",   "CONTROL_USERysStatic", "CONTROL_USERysButton",
          "CONTROL_USERjsStatic",  "CONTROL_USERjsButton", "CONTROL_TSysStatic",   "CONTROL_TSysButton",
          "CONTROL_TSsjsStatic",   "CONTROL_TSsjsStaPic",  "CONTROL_CDysStatic",   "CONTROL_CDysButton",
          "CONTROL_CDsjsStatic",   "CONTROL_CDsjsStaPic",  "CONTROL_ColourEdit"})
        keys << QString::fromLatin1(key);
    // The outer loop runs over the suffixes, so the order is the three unsuffixed names, then the
    // three ending in "2", then the three ending in "3".
    for (const QString& suffix : {QString(), QStringLiteral("2"), QStringLiteral("3")})
        for (const char* key : {"CONTROL_BLFXStatic", "CONTROL_BLFXLStaPic", "CONTROL_BLFXRStaPic"})
            keys << QString::fromLatin1(key) + suffix;
    return keys;
}

inline QStringList arrowOrigins()
{
    QStringList keys;
    // Gives UP_ARROW_LEFT1, UP_ARROW_LEFT2, DOWN_ARROW_LEFT1 and so on: four bases, each with 1
    // and 2.
    for (const char* base : {"UP_ARROW_LEFT", "DOWN_ARROW_LEFT", "UP_ARROW_RIGHT", "DOWN_ARROW_RIGHT"})
        for (int n = 1; n <= 2; ++n)
            keys << QString::fromLatin1(base) + QString::number(n);
    return keys;
}

struct DialogSkin
{
    // The name of the dialog's profile file, such as "Main.ini".
    QString ini;
    QStringList faced;         // image buttons: faces cut from the state pictures
    QStringList placed;        // other controls
    QStringList statePictures; // whole-dialog pictures of every button look
};

inline std::vector<DialogSkin> dialogs()
{
    // Turns a list of Latin-1 literals into a QStringList, so the tables below stay short.
    const auto names = [](std::initializer_list<const char*> list) {
        QStringList out;
        for (const char* s : list)
            out << QString::fromLatin1(s);
        return out;
    };
    // Main's image buttons are the G keys, then the grid keys, then kMainFaced. Main and Composite
    // list disabled-state pictures, while UpdateDlg lists only two states.
    return {
        {QStringLiteral("Main.ini"), gKeys() + gridKeys() + kMainFaced, mainPlaced(),
         names({"main_normal.jpg", "main_over.jpg", "main_down.jpg", "main_disable.jpg"})},
        {QStringLiteral("Profile.ini"),
         names({"CONTROL_OK", "CONTROL_CANCEL", "FUNC_ADD", "FUNC_LOAD", "FUNC_DELETE", "FUNC_SEND",
                "CONTROL2_APPLY"}),
         names({"PROGRAM_LIST", "DIALOG_TITLE"}),
         names({"Profile_normal.jpg", "Profile_over.jpg", "Profile_down.jpg"})},
        {QStringLiteral("UpdateDlg.ini"),
         names({"CONTROL_OPENButton", "CONTROL_UPButton", "CONTROL_CUPButton", "CONTROL_BACKUPButton"}),
         names({"CONTROL_UPCombox", "CONTROL_UPStatic", "DIALOG_TITLE"}),
         names({"update_normal.jpg", "update_over.jpg"})},
        {QStringLiteral("Composite.ini"),
         names({"CONTROL_OK",        "CONTROL_CANCEL",    "CONTROL_APPLY",      "CONTROL_CLEAR",
                "CONTROL_KEY",       "CONTROL_MACRO",     "CONTROL_MEDIA",      "CONTROL_FUNCTION",
                "CONTROL_MASK",      "CONTROL_TITLE",     "CONTROL_OSK",        "FUNC_MACRO_ADD",
                "FUNC_MACRO_DELETE", "FUNC_MACRO_RECORD", "FUNC_MACRO_DELETE2", "FUNC_MACRO_CLEAR",
                "FUNC_MACRO_UP_TOP", "FUNC_MACRO_UP",     "FUNC_MACRO_DOWN",    "FUNC_MACRO_DOWN_BOTTOM"}),
         names({"FUNC_KEY_INPUT", "FUNC_FUNCTION_SELECT", "FUNC_MEDIA_SELECT", "FUNC_MACRO_LIST",
                "FUNC_MACRO_LIST2", "FUNC_MACRO_RECORD_DELAY", "FUNC_MACRO_RECORD_DELAY2",
                "FUNC_MACRO_CYCLES", "FUNC_MACRO_CYCLES_PROMPT", "KEY_SETTING", "MARCO_NAME_SETTING",
                "MEDIA_SETTING_TISHI", "FUNCTION_KEY_SETTING_TISHI", "TISHI_SINGLE_STATIC"}),
         names({"key_normal.jpg", "key_over.jpg", "key_down.jpg", "macro_normal.jpg", "macro_over.jpg",
                "macro_down.jpg", "macro_disable.jpg", "macro2_normal.jpg", "macro2_over.jpg",
                "macro2_down.jpg", "macro2_disable.jpg", "media_normal.jpg", "media_over.jpg",
                "media_down.jpg", "function_normal.jpg", "function_over.jpg", "function_down.jpg"})},
    };
}

// Pictures the lighting panel and the main window load by name.
inline QStringList namedPictures()
{
    QStringList files = {QStringLiteral("Arrow.jpg"), QStringLiteral("main_color0.jpg"),
                         QStringLiteral("main_color1.jpg")};
    for (const char* f :
         {"dengup",     "dengdown", "leftup",     "leftdown",  "rightup", "rightdown", "kuosan",
          "kuosandown", "julong",   "julongdown", "upup",      "updown",  "downup",    "downdown",
          "sjsup",      "sjsdown",  "user1up",    "user1down", "user2up", "user2down", "hong",
          "hongok",     "huang",    "huangok",    "lv",        "lvok",    "lan",       "lanok"})
        files << QString::fromLatin1(f) + QStringLiteral(".bmp");
    // Adds 0.bmp to 25.bmp, both ends included, then jdt1.bmp to jdt10.bmp.
    for (int n = 0; n <= 25; ++n)
        files << QStringLiteral("%1.bmp").arg(n);
    for (int n = 1; n <= 10; ++n)
        files << QStringLiteral("jdt%1.bmp").arg(n);
    return files;
}

inline bool isOutside(QRgb pixel)
{
    // Only exact white counts; alpha is ignored. A pixel of (254, 255, 255) counts as inside.
    return qRed(pixel) == 255 && qGreen(pixel) == 255 && qBlue(pixel) == 255;
}

// The face the image button shows: its own size, cut at (x - 1, y - 1).
inline QImage faceOf(const QImage& picture, const QRect& place)
{
    // For example, place (10, 20, 30, 40) copies the 30×40 area whose top-left corner is at (9,
    // 19).
    return picture.copy(place.translated(-1, -1));
}

} // namespace tesmarin::test::skin
