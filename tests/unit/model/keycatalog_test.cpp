/*
 * Tests the key catalogue, a table of rows reached from KeyIds. Each row gives a virtual key, a
 * Num Lock-off virtual key, a device code, an editor list code and a text key. expectedRows
 * rebuilds the whole table on its own terms: ordinary keys from a rule, the rest from an exception
 * table. The first test compares every row with it and requires all other rows to be empty. The
 * remaining tests check the inverse lookups (rows, device codes, media usages, modifier masks,
 * list codes, virtual keys, hook events), which must round-trip or return NoKey. They also check
 * how key and list texts are drawn from a language lookup built by language().
 */
#include "model/keycatalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

using namespace tesmarin::model;

namespace {

// One expected catalogue row. navVk equals vk unless the key reports a different virtual key with
// Num Lock off, as keypad keys do.
struct ExpectedRow
{
    int vk;
    int deviceCode;
    int listCode;
    std::string textKey;
    int navVk;
};

// The catalogue as the keyboard's documentation describes it, built
// independently of the source: ordinary keys from their layout, the rest
// from the list of keys with codes of their own.
std::map<KeyId, ExpectedRow> expectedRows()
{
    // add fails the test on a second entry for the same KeyId, so a key accidentally defined twice
    // cannot silently replace the first.
    std::map<KeyId, ExpectedRow> rows;
    auto add = [&rows](KeyId key, int vk, int deviceCode, int listCode, const std::string& textKey,
                       int navVk = -1) {
        const bool inserted =
            rows.emplace(key, ExpectedRow{vk, deviceCode, listCode, textKey, navVk < 0 ? vk : navVk}).second;
        EXPECT_TRUE(inserted) << std::hex << key;
    };
    // ordinary prefixes the name, so "A" becomes the text key "IDS_KEYBOARD_A". Exceptions go
    // through add directly and keep their text key verbatim.
    auto ordinary = [&add](KeyId key, int vk, int deviceCode, int listCode, const std::string& name,
                           int navVk = -1) {
        add(key, vk, deviceCode, listCode, "IDS_KEYBOARD_" + name, navVk);
    };

    // Letters: usage 0x04 + alphabet position, list position = alphabet position.
    const std::pair<KeyId, std::string> letterRows[] = {
        {0x10, "QWERTYUIOP"}, {0x1E, "ASDFGHJKL"}, {0x2C, "ZXCVBNM"}};
    // For the row starting at 0x1E, i = 1 is 'S': key 0x1F, vk 0x53, device code 0x04 + 18 = 0x16,
    // list code 18.
    for (const auto& [first, letters] : letterRows) {
        for (std::size_t i = 0; i < letters.size(); ++i) {
            const char c = letters[i];
            // The vk of a letter is its uppercase character code, which is why c itself is passed.
            ordinary(static_cast<KeyId>(first + i), c, 0x04 + (c - 'A'), c - 'A', std::string(1, c));
        }
    }
    // Digits 1 ... 9, 0: scan codes 0x02-0x0B, usages 0x1E-0x27, list 26-35.
    const std::string digits = "1234567890";
    // The last digit, '0' at i = 9, gives key 0x0B, vk 0x30, usage 0x27 and list code 35.
    for (std::size_t i = 0; i < digits.size(); ++i)
        ordinary(static_cast<KeyId>(0x02 + i), digits[i], 0x1E + int(i), 26 + int(i),
                 std::string(1, digits[i]));
    // F1-F12: usages 0x3A-0x45, list 52-63.
    for (int i = 0; i < 12; ++i) {
        // F1-F10 sit at scan codes 0x3B-0x44 and F11, F12 at 0x57, 0x58. With vk 0x70 + i, F12
        // gets vk 0x7B, usage 0x45 and list code 63.
        const KeyId scan = static_cast<KeyId>(i < 10 ? 0x3B + i : 0x57 + (i - 10));
        ordinary(scan, 0x70 + i, 0x3A + i, 52 + i, std::string("F").append(std::to_string(i + 1)));
    }
    // Keypad digits: Num Lock-on codes 0x60 + digit, usages 0x59 (1) ... 0x62 (0).
    const struct
    {
        KeyId scan;
        int digit;
        // The virtual key sent with Num Lock off. The hook cases below expect vk 0x26 with scan
        // 0x48 to be Num 8, not Up.
        int navVk;
    } keypad[] = {{0x47, 7, 0x24}, {0x48, 8, 0x26}, {0x49, 9, 0x21}, {0x4B, 4, 0x25}, {0x4C, 5, 0x0C},
                  {0x4D, 6, 0x27}, {0x4F, 1, 0x23}, {0x50, 2, 0x28}, {0x51, 3, 0x22}, {0x52, 0, 0x2D}};
    for (const auto& k : keypad) {
        // Digit 0 breaks the sequence, with usage 0x62 and list 94. Others follow 0x58 + digit and
        // 84 + digit, so Num 7 is vk 0x67, usage 0x5F, list 91, text key "IDS_KEYBOARD_S_7".
        ordinary(k.scan, 0x60 + k.digit, k.digit == 0 ? 0x62 : 0x58 + k.digit,
                 k.digit == 0 ? 94 : 84 + k.digit, std::string("S_").append(std::to_string(k.digit)),
                 k.navVk);
    }
    ordinary(0x001, 0x1B, 0x29, 37, "ESC");
    ordinary(0x00C, 0xBD, 0x2D, 41, "MINUS");
    ordinary(0x00D, 0xBB, 0x2E, 42, "EQU");
    ordinary(0x00E, 0x08, 0x2A, 38, "BS");
    ordinary(0x00F, 0x09, 0x2B, 39, "TAB");
    ordinary(0x01A, 0xDB, 0x2F, 43, "SB1");
    ordinary(0x01B, 0xDD, 0x30, 44, "SB2");
    ordinary(0x01C, 0x0D, 0x28, 36, "ENTER");
    ordinary(0x01D, 0x11, 0xE0, 98, "LCTRL");
    ordinary(0x027, 0xBA, 0x33, 46, "SEM");
    ordinary(0x028, 0xDE, 0x34, 47, "QUOT");
    ordinary(0x029, 0xC0, 0x35, 48, "AID1");
    ordinary(0x02A, 0x10, 0xE1, 99, "LSHIFT");
    ordinary(0x02B, 0xDC, 0x31, 45, "AV");
    ordinary(0x033, 0xBC, 0x36, 49, "COMMA");
    ordinary(0x034, 0xBE, 0x37, 50, "PER");
    ordinary(0x035, 0xBF, 0x38, 51, "VIR");
    ordinary(0x036, 0x10, 0xE5, 103, "RSHIFT");
    // Right Shift has two identical rows, 0x036 and 0x136. That is why list code 103 is counted
    // twice below, and why lookups by code pick the lower one.
    ordinary(0x136, 0x10, 0xE5, 103, "RSHIFT");
    ordinary(0x037, 0x6A, 0x55, 81, "S_AST");
    ordinary(0x038, 0x12, 0xE2, 100, "LALT");
    ordinary(0x039, 0x20, 0x2C, 40, "SPACE");
    ordinary(0x03A, 0x14, 0x39, 78, "CAPS");
    ordinary(0x046, 0x91, 0x47, 77, "SCROLL");
    ordinary(0x04A, 0x6D, 0x56, 82, "S_MINUS");
    ordinary(0x04E, 0x6B, 0x57, 83, "S_PLUS");
    // Num Del reports Delete's virtual key, 0x2E, when Num Lock is off.
    ordinary(0x053, 0x6E, 0x63, 95, "S_DEL", 0x2E);
    ordinary(0x056, 0xE2, 0x64, 96, "K45");
    ordinary(0x11C, 0x0D, 0x58, 84, "S_ENTER");
    ordinary(0x11D, 0x11, 0xE4, 102, "RCTRL");
    ordinary(0x135, 0x6F, 0x54, 80, "S_VIR");
    ordinary(0x138, 0x12, 0xE6, 104, "RALT");
    ordinary(0x145, 0x90, 0x53, 79, "NUM");
    ordinary(0x147, 0x24, 0x4A, 69, "HOME");
    ordinary(0x148, 0x26, 0x52, 73, "UP");
    ordinary(0x149, 0x21, 0x4B, 71, "PAGE_UP");
    ordinary(0x14B, 0x25, 0x50, 75, "LEFT");
    ordinary(0x14D, 0x27, 0x4F, 76, "RIGHT");
    ordinary(0x14F, 0x23, 0x4D, 70, "END");
    ordinary(0x150, 0x28, 0x51, 74, "DOWN");
    ordinary(0x151, 0x22, 0x4E, 72, "PAGE_DOWN");
    ordinary(0x152, 0x2D, 0x49, 67, "INSERT");
    ordinary(0x153, 0x2E, 0x4C, 68, "DELETE");
    ordinary(0x15B, 0x5B, 0xE3, 101, "LWIN");
    ordinary(0x15C, 0x5C, 0xE7, 105, "RWIN");
    ordinary(0x15D, 0x5D, 0x65, 97, "APP");

    // Keys that do not follow the rule: (KeyId, text key, vk, device code, list code).
    const struct
    {
        // Exceptions keep their text key as written (some without the IDS_KEYBOARD_ prefix, one
        // empty), and their navVk is always their vk.
        KeyId key;
        const char* textKey;
        int vk;
        int deviceCode;
        int listCode;
    } exceptions[] = {
        {0x045, "IDS_KEYBOARD_PAUSE", 0x13, 0x48, 65},
        {0x054, "IDS_KEYBOARD_SYSREQ", 0x2C, 0x00, 0x8017},
        {0x064, "", 0x7C, 0x00, 0x8032},
        {0x070, "IDS_KEYBOARD_ROMA", 0xFF, 0x88, 0x801D},
        {0x071, "IDS_KEYBOARD_KL", 0xE9, 0x91, 0x801E},
        {0x072, "IDS_KEYBOARD_KR", 0xFF, 0x90, 0x801F},
        {0x073, "IDS_KEYBOARD_K56", 0xC1, 0x87, 0x8019},
        {0x079, "IDS_KEYBOARD_CHG", 0xFF, 0x8A, 0x801C},
        {0x07B, "IDS_KEYBOARD_N_CHG", 0xEB, 0x8B, 0x801B},
        {0x07D, "IDS_KEYBOARD_K14", 0xFF, 0x89, 0x8018},
        {0x07E, "IDS_KEYBOARD_K107", 0xC2, 0x85, 0x801A},
        {0x110, "MEDIA_PREV_TRACK_4", 0xB1, 0xD0, 0x8026},
        {0x119, "MEDIA_Next_TRACK_5", 0xB0, 0xD1, 0x8027},
        {0x120, "MEDIA_MUTE_8", 0xAD, 0xCD, 0x802A},
        {0x121, "MEDIA_CALC_17", 0xB7, 0xC4, 0x8021},
        {0x122, "MEDIA_PALY_PAUSE_2", 0xB3, 0xCE, 0x8024},
        {0x124, "MEDIA_STOP_PALY_3", 0xB2, 0xCF, 0x8025},
        {0x12E, "MEDIA_V_LOW_6", 0xAE, 0xC1, 0x8029},
        {0x130, "MEDIA_V_ADD_7", 0xAF, 0xC0, 0x8028},
        {0x132, "MEDIA_WWW_HOME_9", 0xAC, 0xC7, 0x802B},
        {0x137, "IDS_KEYBOARD_PRINT", 0x2C, 0x46, 64},
        {0x146, "IDS_KEYBOARD_BREAK", 0x03, 0x48, 66},
        {0x15E, "IDS_KEYBOARD_POWER", 0xFF, 0x81, 0x8001},
        {0x15F, "IDS_KEYBOARD_SLEEP", 0x5F, 0x82, 0x8002},
        {0x161, "IDS_KEYBOARD_ROLL_UP", 0xD1, 0xF4, 0x8007},
        {0x162, "IDS_KEYBOARD_ROLL_DOWN", 0xD2, 0xF5, 0x8008},
        {0x163, "IDS_KEYBOARD_WAKE", 0xFF, 0x83, 0x8003},
        {0x165, "MEDIA_WWW_SEARCH_15", 0xAA, 0xC6, 0x8031},
        {0x166, "MEDIA_WWW_FAVORITE_14", 0xAB, 0xCC, 0x8030},
        {0x167, "MEDIA_WWW_REFRESH_10", 0xA8, 0xCB, 0x802C},
        {0x168, "MEDIA_WWW_STOP_11", 0xA9, 0xCA, 0x802D},
        {0x169, "MEDIA_WWW_FORWARD_13", 0xA7, 0xC9, 0x802F},
        {0x16A, "MEDIA_WWW_BACK_12", 0xA6, 0xC8, 0x802E},
        {0x16B, "MEDIA_MY_PC_16", 0xB6, 0xC5, 0x8020},
        {0x16C, "MEDIA_MAIL_18", 0xB4, 0xC3, 0x8022},
        {0x16D, "MEDIA_PALYER_1", 0xB5, 0xC2, 0x8023},
        {0x16E, "IDS_KEYBOARD_MOU_PANLEFT", 0x88, 0x00, 0x800A},
        {0x16F, "IDS_KEYBOARD_MOU_PANRIGHT", 0x89, 0x00, 0x800B},
        {0x170, "IDS_KEYBOARD_MOU_DBCLICK", 0x8A, 0x00, 0x8009},
        {0x171, "IDS_KEYBOARD_MOU_LEFT", 0x01, 0xF1, 0x8004},
        {0x172, "IDS_KEYBOARD_MOU_RIGHT", 0x02, 0xF2, 0x8005},
        {0x173, "IDS_KEYBOARD_MOU_MIDDLE", 0x04, 0xF3, 0x8006},
        {0x174, "IDS_KEYBOARD_FUNC_ZOOMOUT", 0x8B, 0xD2, 0x800C},
        {0x175, "IDS_KEYBOARD_FUNC_ZOOMIN", 0x8C, 0xD3, 0x800D},
        {0x176, "IDS_KEYBOARD_FUNC_COPY", 0x97, 0x00, 0x800E},
        {0x177, "IDS_KEYBOARD_FUNC_CUT", 0x98, 0x00, 0x800F},
        {0x178, "IDS_KEYBOARD_FUNC_PASTE", 0x99, 0x00, 0x8010},
        {0x179, "IDS_KEYBOARD_FUNC_MINI", 0x9A, 0x00, 0x8011},
        {0x17A, "IDS_KEYBOARD_FUNC_MAXI", 0x9B, 0x00, 0x8012},
        {0x17B, "IDS_KEYBOARD_FUNC_WORD", 0x9C, 0xD4, 0x8013},
        {0x17C, "IDS_KEYBOARD_FUNC_EXCEL", 0x9D, 0xD5, 0x8014},
        {0x17D, "IDS_KEYBOARD_FUNC_POWERPOINT", 0x9E, 0x00, 0x8015},
        {0x17E, "IDS_KEYBOARD_FUNC_CALENDAR", 0x9F, 0x00, 0x8016},
    };
    // A device code of 0 here means the key has no device code; DeviceCodeClasses expects class
    // None for such keys.
    for (const auto& e : exceptions)
        add(e.key, e.vk, e.deviceCode, e.listCode, e.textKey);
    return rows;
}

// Wraps a map as a TextLookup. std::less<> lets find take the string_view key without building a
// std::string.
TextLookup language(std::map<std::string, std::string, std::less<>> texts)
{
    // Like the language files: a missing key reads as "#Error".
    return [texts = std::move(texts)](std::string_view key) {
        const auto found = texts.find(key);
        // Any key the map lacks yields "#Error" rather than an empty string, so callers see the
        // file's own answer for missing texts.
        return found == texts.end() ? std::string("#Error") : found->second;
    };
}

} // namespace

TEST(KeyCatalog, EveryRowMatchesTheRuleOrTheExceptionTable)
{
    const auto expected = expectedRows();
    std::size_t namedRows = 0;
    // Walks every row through keyIdOf, so each row is checked against the key it stands for and
    // not against its index.
    for (std::size_t row = 0; row < KeyCatalogRowCount; ++row) {
        const KeyCatalogEntry& entry = keyCatalog()[row];
        const KeyId key = keyIdOf(row);
        SCOPED_TRACE(testing::Message() << "row 0x" << std::hex << row << " key 0x" << key);
        const auto found = expected.find(key);
        if (found == expected.end()) {
            // A row whose key is not expected must be empty in every column, not merely lack a
            // text.
            EXPECT_EQ(entry.listCode, EmptyListCode);
            EXPECT_EQ(entry.vk, 0);
            EXPECT_EQ(entry.navVk, 0);
            EXPECT_EQ(entry.deviceCode, 0);
            EXPECT_TRUE(entry.textKey.empty());
            continue;
        }
        // Each row maps to a different key (see RowsAndKeyIdsRoundTrip), so the final count equal
        // to expected.size() shows every expected key found a row.
        ++namedRows;
        EXPECT_EQ(entry.vk, found->second.vk);
        EXPECT_EQ(entry.navVk, found->second.navVk);
        EXPECT_EQ(entry.deviceCode, found->second.deviceCode);
        EXPECT_EQ(entry.listCode, found->second.listCode);
        EXPECT_EQ(entry.textKey, found->second.textKey);
    }
    // Every expected key has a row that leads back to it.
    EXPECT_EQ(namedRows, expected.size());
}

TEST(KeyCatalog, ListCodesAreAPermutationOfTheEditorsLists)
{
    std::map<ListCode, int> uses;
    for (const KeyCatalogEntry& entry : keyCatalog()) {
        // EmptyListCode marks rows that are not in any list, so those rows are left out of the
        // count.
        if (entry.listCode != EmptyListCode)
            ++uses[entry.listCode];
    }
    for (ListCode code = 0; code < KeyListLength; ++code)
        EXPECT_EQ(uses[code], code == 103 ? 2 : 1) << code; // Right Shift has two rows
    for (ListCode code = FirstExtraListCode; code <= LastExtraListCode; ++code)
        EXPECT_EQ(uses[code], 1) << std::hex << code;
    // Every code in both ranges was already required to appear, so matching the size shows that no
    // other code is used.
    EXPECT_EQ(uses.size(), KeyListLength + (LastExtraListCode - FirstExtraListCode + 1));
}

TEST(KeyCatalog, RowsAndKeyIdsRoundTrip)
{
    // Rows 0-0x7F are key ids 0-0x7F and rows 0x80 onward are ids from 0x100, so row 0xC8 is 0x148
    // (Up) and row 256 gives NoKey.
    for (std::size_t row = 0; row < KeyCatalogRowCount; ++row)
        EXPECT_EQ(rowOf(keyIdOf(row)), row);
    EXPECT_EQ(rowOf(0x148), 0xC8u);
    EXPECT_EQ(keyIdOf(0xC8), 0x148);
    EXPECT_EQ(rowOf(0x45), 0x45u);
    EXPECT_EQ(keyIdOf(0x7F), 0x7F);
    EXPECT_EQ(keyIdOf(0x80), 0x100);
    EXPECT_EQ(keyIdOf(256), NoKey);
}

TEST(KeyCatalog, AKeyIdWhoseRowDescribesAnotherKeyNamesNothing)
{
    // 0xC8 and 0x248 fall on Up's row; they must not borrow Up's codes or text.
    for (KeyId stray : {KeyId{0xC8}, KeyId{0x80}, KeyId{0x248}, KeyId{0x1FF}, KeyId{0xFFFF}}) {
        SCOPED_TRACE(stray);
        // rowOf may put a stray id on another key's row, so the lookups must answer as for no key
        // unless that row's own id is the one asked.
        EXPECT_EQ(entryOf(stray).listCode, EmptyListCode);
        EXPECT_EQ(deviceCodeOf(stray), (DeviceCode{DeviceCodeClass::None, 0}));
        EXPECT_EQ(listCodeOf(stray), EmptyListCode);
    }
    // The real Up key still reads its row, with list code 73.
    EXPECT_EQ(listCodeOf(0x148), 73);
}

// Power, Sleep and Wake have device codes 0x81-0x83 and are class System. The mouse buttons and
// roll rows use 0xF1-0xF5 and are class Pointer. A device code of 0 (Sys Req, Copy) or NoKey gives
// class None; all other codes are Keyboard.
TEST(KeyCatalog, DeviceCodeClasses)
{
    const struct
    {
        KeyId key;
        DeviceCode expected;
    } cases[] = {
        {0x171, {DeviceCodeClass::Pointer, 0xF1}},  {0x162, {DeviceCodeClass::Pointer, 0xF5}},
        {0x120, {DeviceCodeClass::Keyboard, 0xCD}}, {0x17C, {DeviceCodeClass::Keyboard, 0xD5}},
        {0x054, {DeviceCodeClass::None, 0}},        {0x15E, {DeviceCodeClass::System, 0x81}},
        {0x163, {DeviceCodeClass::System, 0x83}},   {0x01E, {DeviceCodeClass::Keyboard, 0x04}},
        {0x072, {DeviceCodeClass::Keyboard, 0x90}}, {0x15C, {DeviceCodeClass::Keyboard, 0xE7}},
        {NoKey, {DeviceCodeClass::None, 0}},        {0x176, {DeviceCodeClass::None, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(deviceCodeOf(c.key), c.expected) << std::hex << c.key;
}

TEST(KeyCatalog, DeviceCodesRoundTrip)
{
    // Where two rows share a code, the first row in row order answers.
    const std::map<KeyId, KeyId> sharedCode = {{0x146, 0x045}, {0x136, 0x036}};
    for (std::size_t row = 0; row < KeyCatalogRowCount; ++row) {
        const KeyId key = keyIdOf(row);
        const DeviceCode code = deviceCodeOf(key);
        SCOPED_TRACE(testing::Message() << std::hex << key);
        // Only Keyboard and System codes resolve back to a key; Pointer and None must give NoKey
        // even though their value may match a row.
        if (code.codeClass == DeviceCodeClass::Keyboard || code.codeClass == DeviceCodeClass::System) {
            const auto shared = sharedCode.find(key);
            EXPECT_EQ(keyIdOfDeviceCode(code.codeClass, code.value),
                      shared == sharedCode.end() ? key : shared->second);
        } else {
            // Pointer functions and keys without a code cannot be named by a code.
            EXPECT_EQ(keyIdOfDeviceCode(code.codeClass, code.value), NoKey);
        }
    }
}

TEST(KeyCatalog, KeyIdOfDeviceCodeEdgeCases)
{
    // Pause and Break both carry 0x48, and the lower row, Pause, is returned.
    EXPECT_EQ(keyIdOfDeviceCode(DeviceCodeClass::Keyboard, 0x48), 0x045); // Pause before Break
    EXPECT_EQ(keyIdOfDeviceCode(DeviceCodeClass::Keyboard, 0), NoKey);
    // The value is compared whole, so 0x148 must not match the row whose code is its low byte
    // 0x48.
    EXPECT_EQ(keyIdOfDeviceCode(DeviceCodeClass::Keyboard, 0x148), NoKey); // never cut to 8 bits
    for (const std::uint16_t unused : {0x01, 0x03, 0x32, 0x80, 0xFF})      // codes no row carries
        EXPECT_EQ(keyIdOfDeviceCode(DeviceCodeClass::Keyboard, unused), NoKey) << unused;
    // Asked as class Keyboard, 0xF1 still finds mouse left (0x171), although deviceCodeOf reports
    // that key as Pointer.
    EXPECT_EQ(keyIdOfDeviceCode(DeviceCodeClass::Keyboard, 0xF1), 0x171);
    EXPECT_EQ(keyIdOfDeviceCode(DeviceCodeClass::System, 0x82), 0x15F);
    EXPECT_EQ(keyIdOfDeviceCode(DeviceCodeClass::System, 0x84), NoKey);
    // 0x48 is a Keyboard code, so asking for it as System gives NoKey: the class narrows the
    // search.
    EXPECT_EQ(keyIdOfDeviceCode(DeviceCodeClass::System, 0x48), NoKey);
    // Consumer usages are looked up through consumerUsageTable, whose slots stand for firmware
    // codes 0xC0 onward.
    EXPECT_EQ(keyIdOfDeviceCode(DeviceCodeClass::Consumer, 0x0E2), 0x120);
    EXPECT_EQ(keyIdOfDeviceCode(DeviceCodeClass::Consumer, 0x0E3), NoKey);
    // Usage 0 meets the first unused consumer slot, firmware code 0xD2 (Zoom -).
    EXPECT_EQ(keyIdOfDeviceCode(DeviceCodeClass::Consumer, 0), 0x174);
    // Pointer and None never name a key, whatever the value.
    EXPECT_EQ(keyIdOfDeviceCode(DeviceCodeClass::Pointer, 0xF1), NoKey);
    EXPECT_EQ(keyIdOfDeviceCode(DeviceCodeClass::None, 0x04), NoKey);
}

TEST(KeyCatalog, MediaTableAgreesWithTheCatalogueAndTheConsumerTable)
{
    // For each media index i, the key's firmware code minus 0xC0 must select mediaUsage(i) in the
    // consumer table. The text-key suffix check ties index 0 to 0x16D ("_1"), whose code 0xC2
    // reads slot 2.
    for (std::size_t i = 0; i < MediaCount; ++i) {
        SCOPED_TRACE(i);
        const KeyId key = mediaKeyId(i);
        const ConsumerUsage usage = mediaUsage(i);
        // The key's firmware code indexes the consumer table at the media usage.
        const DeviceCode code = deviceCodeOf(key);
        ASSERT_EQ(code.codeClass, DeviceCodeClass::Keyboard);
        ASSERT_GE(code.value, 0xC0);
        ASSERT_LT(code.value - 0xC0, int(ConsumerUsageCount));
        EXPECT_EQ(consumerUsageTable()[code.value - 0xC0], usage);
        EXPECT_EQ(keyIdOfDeviceCode(DeviceCodeClass::Consumer, usage), key);
        // The media text key ends in index + 1.
        const std::string suffix = std::string("_").append(std::to_string(i + 1));
        EXPECT_TRUE(entryOf(key).textKey.ends_with(suffix)) << entryOf(key).textKey;
        EXPECT_EQ(mediaIndexOfUsage(usage), i);
        EXPECT_EQ(mediaIndexOfKeyId(key), i);
    }
    // Past the end, the media lookups answer NoKey and usage 0 instead of reading beyond the
    // table.
    EXPECT_EQ(mediaKeyId(MediaCount), NoKey);
    EXPECT_EQ(mediaUsage(MediaCount), 0);
    EXPECT_EQ(mediaIndexOfUsage(0), std::nullopt);
    EXPECT_EQ(mediaIndexOfKeyId(0x01E), std::nullopt);
    // The consumer table has usages for 0xC0-0xD1 only.
    for (std::size_t i = 0; i < ConsumerUsageCount; ++i)
        EXPECT_EQ(consumerUsageTable()[i] != 0, i < 18) << i;
}

TEST(KeyCatalog, ModifierMasksRoundTrip)
{
    // Bit b is the modifier whose device code is 0xE0 + b, from Left Ctrl (bit 0, 0x01D) to Right
    // Win (bit 7, 0x15C).
    for (std::size_t bit = 0; bit < ModifierCount; ++bit) {
        const auto mask = static_cast<ModifierMask>(1u << bit);
        const KeyId key = keyIdOfModifierMask(mask);
        EXPECT_EQ(modifierMaskOf(key), mask);
        // The HID usages of the modifiers run in the same order: 0xE0 + bit.
        EXPECT_EQ(deviceCodeOf(key), (DeviceCode{DeviceCodeClass::Keyboard, std::uint16_t(0xE0 + bit)}));
    }
    // With several bits set, the lowest one decides: 0x22 has bits 1 and 5, so Left Shift (0x02A);
    // 0xC0 has bits 6 and 7, so Right Alt (0x138).
    EXPECT_EQ(keyIdOfModifierMask(0x22), 0x02A); // lowest bit first
    EXPECT_EQ(keyIdOfModifierMask(0xC0), 0x138);
    EXPECT_EQ(keyIdOfModifierMask(0), NoKey);
    EXPECT_EQ(modifierMaskOf(0x01E), 0);
    // The second Right Shift row has no mask, because bit 5 already belongs to 0x036.
    EXPECT_EQ(modifierMaskOf(0x136), 0);
}

TEST(KeyCatalog, ListCodesRoundTrip)
{
    // Both the editor list 0 to KeyListLength - 1 and the extra range must round-trip through
    // keyIdOfListCode.
    for (ListCode code = 0; code < KeyListLength; ++code)
        EXPECT_EQ(listCodeOf(keyIdOfListCode(code)), code) << code;
    for (ListCode code = FirstExtraListCode; code <= LastExtraListCode; ++code)
        EXPECT_EQ(listCodeOf(keyIdOfListCode(code)), code) << std::hex << code;
    EXPECT_EQ(keyIdOfListCode(103), 0x036); // the lower of the two Right Shift rows
    EXPECT_EQ(keyIdOfListCode(0), 0x01E);
    EXPECT_EQ(keyIdOfListCode(KeyListLength), NoKey);
    EXPECT_EQ(keyIdOfListCode(EmptyListCode), NoKey);
    EXPECT_EQ(listCodeOf(NoKey), EmptyListCode);
}

TEST(KeyCatalog, VkTableIsTheInverseOfTheVkColumn)
{
    const auto& table = vkTable();
    // vkTable maps a virtual key to a row, with 0 meaning no row. Each filled slot must lead to a
    // row whose vk column holds that same vk.
    for (std::size_t vk = 0; vk < table.size(); ++vk) {
        if (table[vk] != 0) {
            EXPECT_EQ(keyCatalog()[table[vk]].vk, vk) << std::hex << vk;
        }
    }
    // vks 0x01, 0x02 and 0x04 belong to the mouse-button rows and 0xFF to several keys without a
    // virtual key; these are the only column values allowed to stay unmapped.
    const std::set<int> unmapped = {0x00, 0x01, 0x02, 0x04, 0xFF};
    for (const KeyCatalogEntry& entry : keyCatalog()) {
        if (!unmapped.contains(entry.vk)) {
            EXPECT_NE(table[entry.vk], 0) << std::hex << int(entry.vk);
        }
    }
    const struct
    {
        int vk;
        KeyId key;
    } choices[] = {
        {0x0D, 0x01C}, {0x10, 0x02A}, {0x11, 0x01D}, {0x12, 0x038}, {0x13, 0x045}, {0x03, 0x146},
        {0x2C, 0x137}, {0x6F, 0x135}, {0x90, 0x145}, {0x60, 0x052}, {0x69, 0x049}, {0x6E, 0x053},
        {0x6B, 0x04E}, {0x6D, 0x04A}, {0x6A, 0x037}, {0x24, 0x147}, {0x7C, 0x064}, {0x01, NoKey},
        {0x02, NoKey}, {0x04, NoKey}, {0xFF, NoKey}, {0x0C, NoKey},
    };
    for (const auto& c : choices)
        EXPECT_EQ(keyIdOf(table[c.vk]), c.key) << std::hex << c.vk;
}

namespace {

// The extended-key flag, bit 24 of the flags word.
constexpr std::uint32_t Extended = 1u << 24;

// Puts the scan code in bits 16-23 and a repeat count of 1 in the low bits. For example
// hookFlags(0x48, Extended) is 0x01480001.
std::uint32_t hookFlags(std::uint32_t scan, std::uint32_t extra = 0)
{
    return (scan << 16) | extra | 1; // repeat count 1, as a hook reports it
}

} // namespace

// The expected ids are the scan code, plus 0x100 when the extended flag is set, refined by the
// virtual key. A letter's vk wins over a moved scan code, and VK_RSHIFT picks 0x036. With no scan
// code the vk alone is used (0x26 gives Up). vk 0xFF leaves the scan code to decide. Keypad keys
// stay keypad keys with either Num Lock state (vk 0x26 with scan 0x48 is Num 8). A vk past the
// table gives NoKey.
TEST(KeyCatalog, HookEventsBecomeKeyIds)
{
    const struct
    {
        const char* what;
        std::uint32_t vk;
        std::uint32_t flags;
        KeyId expected;
    } cases[] = {
        {"plain letter", 0x41, hookFlags(0x1E), 0x01E},
        {"layout moved the key: the virtual key decides", 0x41, hookFlags(0x10), 0x01E},
        {"Right Shift with VK_RSHIFT", 0xA1, hookFlags(0x36), 0x036},
        {"Right Shift with the extended bit", 0x10, hookFlags(0x36, Extended), 0x136},
        {"Right Shift with VK_SHIFT", 0x10, hookFlags(0x36), 0x036},
        {"key without a virtual key", 0xFF, hookFlags(0x70), 0x070},
        {"no scan code", 0x26, hookFlags(0), 0x148},
        {"no scan code, unknown virtual key", 0x0C, hookFlags(0), NoKey},
        {"Enter", 0x0D, hookFlags(0x1C), 0x01C},
        {"Num Enter", 0x0D, hookFlags(0x1C, Extended), 0x11C},
        {"Up", 0x26, hookFlags(0x48, Extended), 0x148},
        {"Num 8 with Num Lock off", 0x26, hookFlags(0x48), 0x048},
        {"Num 5 with Num Lock off", 0x0C, hookFlags(0x4C), 0x04C},
        {"Num 8 with Num Lock on", 0x68, hookFlags(0x48), 0x048},
        {"Right Ctrl", 0x11, hookFlags(0x1D, Extended), 0x11D},
        {"Alt+Print Screen is Sys Req", 0x2C, hookFlags(0x54), 0x054},
        {"Print Screen", 0x2C, hookFlags(0x37, Extended), 0x137},
        {"Pause", 0x13, hookFlags(0x45), 0x045},
        {"Ctrl+Pause is Break", 0x03, hookFlags(0x46, Extended), 0x146},
        {"Num Lock", 0x90, hookFlags(0x45, Extended), 0x145},
        {"scan code differing only by the E0 prefix", 0x41, hookFlags(0x1E, Extended), 0x11E},
        {"media key", 0xAD, hookFlags(0x20, Extended), 0x120},
        {"virtual key beyond the table", 0x141, hookFlags(0x1E), NoKey},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyIdOfHookEvent(c.vk, c.flags), c.expected) << c.what;
}

TEST(KeyCatalog, ReleaseOnlyKeys)
{
    // Exactly these four keys, Sys Req, 0x071, 0x072 and Print Screen, are release-only; every
    // other row must report false.
    const std::set<KeyId> releaseOnly = {0x054, 0x071, 0x072, 0x137};
    for (std::size_t row = 0; row < KeyCatalogRowCount; ++row) {
        const KeyId key = keyIdOf(row);
        EXPECT_EQ(isReleaseOnlyKey(key), releaseOnly.contains(key)) << std::hex << key;
    }
}

TEST(KeyCatalog, KeyTextUsesTheLanguageOrTheUnknownKeyFormat)
{
    // The lookup holds texts for A, Esc (empty), Space, Enter and the unknown-key format, so each
    // call below hits one fallback path.
    const TextLookup texts = language({{"IDS_KEYBOARD_A", "A"},
                                       {"IDS_KEYBOARD_ESC", ""},
                                       {"IDS_KEYBOARD_SPACE", "Leertaste"},
                                       {"IDS_KEYBOARD_ENTER", "確認鍵"},
                                       {"UNKNOWN_KEY", "Key %d"}});
    EXPECT_EQ(keyText(0x01E, texts), "A");
    // A row without a text key, or a lookup answering "", falls back to the UNKNOWN_KEY format
    // filled with the key id in decimal: 0x64 is 100.
    EXPECT_EQ(keyText(0x064, texts), "Key 100"); // F13 has no text key
    EXPECT_EQ(keyText(0x001, texts), "Key 1");   // an empty text counts as none
    EXPECT_EQ(keyText(0x07F, texts), "Key 127"); // an empty row
    EXPECT_EQ(keyText(0xFFFF, texts), "Key 65535");
    // 0x248 falls on Up's row but is not Up, so it gets the unknown-key text and not Up's lookup.
    EXPECT_EQ(keyText(0x248, texts), "Key 584"); // not Up's text
    EXPECT_EQ(keyText(0x148, texts), "#Error");  // missing from the file: the file's own answer
    // Capacity counts the terminator, as a character buffer would.
    EXPECT_EQ(keyText(0x039, texts, 5), "Leer");
    EXPECT_EQ(keyText(0x039, texts, 100), "Leertaste");
    // Capacity is counted in characters, not UTF-8 bytes: 3 leaves room for two of the three
    // characters plus the terminator.
    EXPECT_EQ(keyText(0x01C, texts, 3), "確認");
    EXPECT_EQ(keyText(0x01E, texts, 1), "");
    EXPECT_EQ(keyText(0x01E, texts, 0), "");
    // With an empty TextLookup the result is empty, even for a key that would otherwise get the
    // unknown-key text.
    EXPECT_EQ(keyText(0x064, TextLookup{}), "");
}

TEST(KeyCatalog, UnknownKeyFormatFromTheFileCannotMisuseTheNumber)
{
    // Only the first %d receives the number and %% becomes %. %s, %n and the second %d stay
    // literal text.
    EXPECT_EQ(keyText(0x064, language({{"UNKNOWN_KEY", "%s %n %d %d 100%%"}})), "%s %n 100 %d 100%");
    // Width and hex conversions are honoured: Power, with an empty text, formats 0x15E as
    // "0x015E".
    EXPECT_EQ(keyText(0x15E, language({{"IDS_KEYBOARD_POWER", ""}, {"UNKNOWN_KEY", "0x%04X"}})), "0x015E");
}

TEST(KeyCatalog, ListTextOfTheFirstRowWithTheCode)
{
    const TextLookup texts = language({{"IDS_KEYBOARD_RSHIFT", "Right Shift"}, {"IDS_KEYBOARD_A", "A"}});
    // Code 103 has two rows, and the text comes from the first one, 0x036.
    EXPECT_EQ(listText(103, texts), "Right Shift");
    EXPECT_EQ(listText(0, texts), "A");
    EXPECT_EQ(listText(0x8032, texts), ""); // F13: no text key
    EXPECT_EQ(listText(KeyListLength, texts), "");
    // Break has list code 66 but this language lacks its text key, so the lookup's own "#Error"
    // comes back.
    EXPECT_EQ(listText(66, texts), "#Error");
}

TEST(KeyCatalog, TextKeysListEveryKeyTheCatalogueCanAskFor)
{
    // The list must hold no duplicates and no empty key, and must include the unknown-key format.
    // It must also cover every text key a row or a media index can ask for.
    const auto keys = keyCatalogTextKeys();
    const std::set<std::string_view> unique(keys.begin(), keys.end());
    EXPECT_EQ(unique.size(), keys.size());
    EXPECT_TRUE(unique.contains(UnknownKeyTextKey));
    EXPECT_FALSE(unique.contains(""));
    for (const KeyCatalogEntry& entry : keyCatalog()) {
        if (!entry.textKey.empty()) {
            EXPECT_TRUE(unique.contains(entry.textKey)) << entry.textKey;
        }
    }
    for (std::size_t i = 0; i < MediaCount; ++i)
        EXPECT_TRUE(unique.contains(entryOf(mediaKeyId(i)).textKey)) << i;
}
