/*
 * Builds, at compile time, one catalogue row per key from the list of named keys and answers
 * lookups between key ids and every other form a key takes. Key ids of 0x100-0x17F are folded into
 * rows 0x80-0xFF, and a static check proves that each named key owns its row. Inverse tables are
 * derived from the catalogue: virtual-key code to row, consumer usage to firmware position, and
 * device code to key. The public functions combine these tables to translate virtual keys, hook
 * events, device codes, list codes, modifier bits and media indices into key ids and display text.
 * All tables are constant, and no call depends on another having run first.
 */
#include "model/keycatalog.h"

#include "model/textformat.h"

#include <algorithm>

namespace tesmarin::model {

namespace {

// One named key: where it sits and what it carries. The catalogue rows are
// built from this list; every other row stays empty.
struct KeyRow
{
    // The key id, which is also the source of the row index through rowIndexOf.
    KeyId key;
    // The code the key sends normally; the virtual-key table is built from this column.
    VirtualKey vk;
    // Equal to vk except on keypad rows, where it is the code sent with Num Lock off.
    VirtualKey navVk;
    // Zero when the key has no device code; the device-code table skips such rows.
    DeviceKeyCode deviceCode;
    // Must not be EmptyListCode; namedKeysFitTheRows rejects such a row.
    ListCode listCode;
    // Empty for a key with no name, such as 0x064; keyText then falls back to the unknown-key
    // text.
    std::string_view textKey;
};

// Gives navVk the same value as vk, so keyIdOfHookEvent treats both columns alike for ordinary
// keys.
constexpr KeyRow key(KeyId id, VirtualKey vk, DeviceKeyCode deviceCode, ListCode listCode,
                     std::string_view text)
{
    return {id, vk, vk, deviceCode, listCode, text};
}

// A keypad key that means a navigation key while Num Lock is off.
constexpr KeyRow keypad(KeyId id, VirtualKey vk, VirtualKey navVk, DeviceKeyCode deviceCode,
                        ListCode listCode, std::string_view text)
{
    // For keypad 7 (0x047), vk 0x67 and navVk 0x24 both lead keyIdOfHookEvent to the same key.
    return {id, vk, navVk, deviceCode, listCode, text};
}

// Ordinary keys: the scan code, the Windows virtual-key code, the HID keyboard
// usage and the key's place in the editors' lists. Keys that break that
// pattern (no usage, a firmware code, no list place) follow in the second half.
constexpr KeyRow NamedKeys[] = {
    key(0x001, 0x1B, 0x29, 37, "IDS_KEYBOARD_ESC"),
    key(0x002, 0x31, 0x1E, 26, "IDS_KEYBOARD_1"),
    key(0x003, 0x32, 0x1F, 27, "IDS_KEYBOARD_2"),
    key(0x004, 0x33, 0x20, 28, "IDS_KEYBOARD_3"),
    key(0x005, 0x34, 0x21, 29, "IDS_KEYBOARD_4"),
    key(0x006, 0x35, 0x22, 30, "IDS_KEYBOARD_5"),
    key(0x007, 0x36, 0x23, 31, "IDS_KEYBOARD_6"),
    key(0x008, 0x37, 0x24, 32, "IDS_KEYBOARD_7"),
    key(0x009, 0x38, 0x25, 33, "IDS_KEYBOARD_8"),
    key(0x00A, 0x39, 0x26, 34, "IDS_KEYBOARD_9"),
    key(0x00B, 0x30, 0x27, 35, "IDS_KEYBOARD_0"),
    key(0x00C, 0xBD, 0x2D, 41, "IDS_KEYBOARD_MINUS"),
    key(0x00D, 0xBB, 0x2E, 42, "IDS_KEYBOARD_EQU"),
    key(0x00E, 0x08, 0x2A, 38, "IDS_KEYBOARD_BS"),
    key(0x00F, 0x09, 0x2B, 39, "IDS_KEYBOARD_TAB"),
    key(0x010, 0x51, 0x14, 16, "IDS_KEYBOARD_Q"),
    key(0x011, 0x57, 0x1A, 22, "IDS_KEYBOARD_W"),
    key(0x012, 0x45, 0x08, 4, "IDS_KEYBOARD_E"),
    key(0x013, 0x52, 0x15, 17, "IDS_KEYBOARD_R"),
    key(0x014, 0x54, 0x17, 19, "IDS_KEYBOARD_T"),
    key(0x015, 0x59, 0x1C, 24, "IDS_KEYBOARD_Y"),
    key(0x016, 0x55, 0x18, 20, "IDS_KEYBOARD_U"),
    key(0x017, 0x49, 0x0C, 8, "IDS_KEYBOARD_I"),
    key(0x018, 0x4F, 0x12, 14, "IDS_KEYBOARD_O"),
    key(0x019, 0x50, 0x13, 15, "IDS_KEYBOARD_P"),
    key(0x01A, 0xDB, 0x2F, 43, "IDS_KEYBOARD_SB1"),
    key(0x01B, 0xDD, 0x30, 44, "IDS_KEYBOARD_SB2"),
    key(0x01C, 0x0D, 0x28, 36, "IDS_KEYBOARD_ENTER"),
    key(0x01D, 0x11, 0xE0, 98, "IDS_KEYBOARD_LCTRL"),
    key(0x01E, 0x41, 0x04, 0, "IDS_KEYBOARD_A"),
    key(0x01F, 0x53, 0x16, 18, "IDS_KEYBOARD_S"),
    key(0x020, 0x44, 0x07, 3, "IDS_KEYBOARD_D"),
    key(0x021, 0x46, 0x09, 5, "IDS_KEYBOARD_F"),
    key(0x022, 0x47, 0x0A, 6, "IDS_KEYBOARD_G"),
    key(0x023, 0x48, 0x0B, 7, "IDS_KEYBOARD_H"),
    key(0x024, 0x4A, 0x0D, 9, "IDS_KEYBOARD_J"),
    key(0x025, 0x4B, 0x0E, 10, "IDS_KEYBOARD_K"),
    key(0x026, 0x4C, 0x0F, 11, "IDS_KEYBOARD_L"),
    key(0x027, 0xBA, 0x33, 46, "IDS_KEYBOARD_SEM"),
    key(0x028, 0xDE, 0x34, 47, "IDS_KEYBOARD_QUOT"),
    key(0x029, 0xC0, 0x35, 48, "IDS_KEYBOARD_AID1"),
    key(0x02A, 0x10, 0xE1, 99, "IDS_KEYBOARD_LSHIFT"),
    key(0x02B, 0xDC, 0x31, 45, "IDS_KEYBOARD_AV"),
    key(0x02C, 0x5A, 0x1D, 25, "IDS_KEYBOARD_Z"),
    key(0x02D, 0x58, 0x1B, 23, "IDS_KEYBOARD_X"),
    key(0x02E, 0x43, 0x06, 2, "IDS_KEYBOARD_C"),
    key(0x02F, 0x56, 0x19, 21, "IDS_KEYBOARD_V"),
    key(0x030, 0x42, 0x05, 1, "IDS_KEYBOARD_B"),
    key(0x031, 0x4E, 0x11, 13, "IDS_KEYBOARD_N"),
    key(0x032, 0x4D, 0x10, 12, "IDS_KEYBOARD_M"),
    key(0x033, 0xBC, 0x36, 49, "IDS_KEYBOARD_COMMA"),
    key(0x034, 0xBE, 0x37, 50, "IDS_KEYBOARD_PER"),
    key(0x035, 0xBF, 0x38, 51, "IDS_KEYBOARD_VIR"),
    key(0x036, 0x10, 0xE5, 103, "IDS_KEYBOARD_RSHIFT"),
    key(0x037, 0x6A, 0x55, 81, "IDS_KEYBOARD_S_AST"),
    key(0x038, 0x12, 0xE2, 100, "IDS_KEYBOARD_LALT"),
    key(0x039, 0x20, 0x2C, 40, "IDS_KEYBOARD_SPACE"),
    key(0x03A, 0x14, 0x39, 78, "IDS_KEYBOARD_CAPS"),
    key(0x03B, 0x70, 0x3A, 52, "IDS_KEYBOARD_F1"),
    key(0x03C, 0x71, 0x3B, 53, "IDS_KEYBOARD_F2"),
    key(0x03D, 0x72, 0x3C, 54, "IDS_KEYBOARD_F3"),
    key(0x03E, 0x73, 0x3D, 55, "IDS_KEYBOARD_F4"),
    key(0x03F, 0x74, 0x3E, 56, "IDS_KEYBOARD_F5"),
    key(0x040, 0x75, 0x3F, 57, "IDS_KEYBOARD_F6"),
    key(0x041, 0x76, 0x40, 58, "IDS_KEYBOARD_F7"),
    key(0x042, 0x77, 0x41, 59, "IDS_KEYBOARD_F8"),
    key(0x043, 0x78, 0x42, 60, "IDS_KEYBOARD_F9"),
    key(0x044, 0x79, 0x43, 61, "IDS_KEYBOARD_F10"),
    key(0x046, 0x91, 0x47, 77, "IDS_KEYBOARD_SCROLL"),
    keypad(0x047, 0x67, 0x24, 0x5F, 91, "IDS_KEYBOARD_S_7"),
    keypad(0x048, 0x68, 0x26, 0x60, 92, "IDS_KEYBOARD_S_8"),
    keypad(0x049, 0x69, 0x21, 0x61, 93, "IDS_KEYBOARD_S_9"),
    key(0x04A, 0x6D, 0x56, 82, "IDS_KEYBOARD_S_MINUS"),
    keypad(0x04B, 0x64, 0x25, 0x5C, 88, "IDS_KEYBOARD_S_4"),
    keypad(0x04C, 0x65, 0x0C, 0x5D, 89, "IDS_KEYBOARD_S_5"),
    keypad(0x04D, 0x66, 0x27, 0x5E, 90, "IDS_KEYBOARD_S_6"),
    key(0x04E, 0x6B, 0x57, 83, "IDS_KEYBOARD_S_PLUS"),
    keypad(0x04F, 0x61, 0x23, 0x59, 85, "IDS_KEYBOARD_S_1"),
    keypad(0x050, 0x62, 0x28, 0x5A, 86, "IDS_KEYBOARD_S_2"),
    keypad(0x051, 0x63, 0x22, 0x5B, 87, "IDS_KEYBOARD_S_3"),
    keypad(0x052, 0x60, 0x2D, 0x62, 94, "IDS_KEYBOARD_S_0"),
    keypad(0x053, 0x6E, 0x2E, 0x63, 95, "IDS_KEYBOARD_S_DEL"),
    key(0x056, 0xE2, 0x64, 96, "IDS_KEYBOARD_K45"),
    key(0x057, 0x7A, 0x44, 62, "IDS_KEYBOARD_F11"),
    key(0x058, 0x7B, 0x45, 63, "IDS_KEYBOARD_F12"),
    key(0x11C, 0x0D, 0x58, 84, "IDS_KEYBOARD_S_ENTER"),
    key(0x11D, 0x11, 0xE4, 102, "IDS_KEYBOARD_RCTRL"),
    key(0x135, 0x6F, 0x54, 80, "IDS_KEYBOARD_S_VIR"),
    // Some keyboards send Right Shift with the E0 prefix; it is the same key.
    key(0x136, 0x10, 0xE5, 103, "IDS_KEYBOARD_RSHIFT"),
    key(0x138, 0x12, 0xE6, 104, "IDS_KEYBOARD_RALT"),
    key(0x145, 0x90, 0x53, 79, "IDS_KEYBOARD_NUM"),
    key(0x147, 0x24, 0x4A, 69, "IDS_KEYBOARD_HOME"),
    key(0x148, 0x26, 0x52, 73, "IDS_KEYBOARD_UP"),
    key(0x149, 0x21, 0x4B, 71, "IDS_KEYBOARD_PAGE_UP"),
    key(0x14B, 0x25, 0x50, 75, "IDS_KEYBOARD_LEFT"),
    key(0x14D, 0x27, 0x4F, 76, "IDS_KEYBOARD_RIGHT"),
    key(0x14F, 0x23, 0x4D, 70, "IDS_KEYBOARD_END"),
    key(0x150, 0x28, 0x51, 74, "IDS_KEYBOARD_DOWN"),
    key(0x151, 0x22, 0x4E, 72, "IDS_KEYBOARD_PAGE_DOWN"),
    key(0x152, 0x2D, 0x49, 67, "IDS_KEYBOARD_INSERT"),
    key(0x153, 0x2E, 0x4C, 68, "IDS_KEYBOARD_DELETE"),
    key(0x15B, 0x5B, 0xE3, 101, "IDS_KEYBOARD_LWIN"),
    key(0x15C, 0x5C, 0xE7, 105, "IDS_KEYBOARD_RWIN"),
    key(0x15D, 0x5D, 0x65, 97, "IDS_KEYBOARD_APP"),

    // Pause is E1 1D 45 on the wire; it takes the row Num Lock would have.
    key(0x045, 0x13, 0x48, 65, "IDS_KEYBOARD_PAUSE"),
    key(0x054, 0x2C, 0x00, 0x8017, "IDS_KEYBOARD_SYSREQ"),
    key(0x064, 0x7C, 0x00, 0x8032, ""),
    // 0xFF: keys the OS reports with no virtual-key code of their own.
    key(0x070, 0xFF, 0x88, 0x801D, "IDS_KEYBOARD_ROMA"),
    key(0x071, 0xE9, 0x91, 0x801E, "IDS_KEYBOARD_KL"),
    key(0x072, 0xFF, 0x90, 0x801F, "IDS_KEYBOARD_KR"),
    key(0x073, 0xC1, 0x87, 0x8019, "IDS_KEYBOARD_K56"),
    key(0x079, 0xFF, 0x8A, 0x801C, "IDS_KEYBOARD_CHG"),
    key(0x07B, 0xEB, 0x8B, 0x801B, "IDS_KEYBOARD_N_CHG"),
    key(0x07D, 0xFF, 0x89, 0x8018, "IDS_KEYBOARD_K14"),
    key(0x07E, 0xC2, 0x85, 0x801A, "IDS_KEYBOARD_K107"),
    key(0x110, 0xB1, 0xD0, 0x8026, "MEDIA_PREV_TRACK_4"),
    key(0x119, 0xB0, 0xD1, 0x8027, "MEDIA_Next_TRACK_5"),
    key(0x120, 0xAD, 0xCD, 0x802A, "MEDIA_MUTE_8"),
    key(0x121, 0xB7, 0xC4, 0x8021, "MEDIA_CALC_17"),
    key(0x122, 0xB3, 0xCE, 0x8024, "MEDIA_PALY_PAUSE_2"),
    key(0x124, 0xB2, 0xCF, 0x8025, "MEDIA_STOP_PALY_3"),
    key(0x12E, 0xAE, 0xC1, 0x8029, "MEDIA_V_LOW_6"),
    key(0x130, 0xAF, 0xC0, 0x8028, "MEDIA_V_ADD_7"),
    key(0x132, 0xAC, 0xC7, 0x802B, "MEDIA_WWW_HOME_9"),
    key(0x137, 0x2C, 0x46, 64, "IDS_KEYBOARD_PRINT"),
    key(0x146, 0x03, 0x48, 66, "IDS_KEYBOARD_BREAK"),
    key(0x15E, 0xFF, 0x81, 0x8001, "IDS_KEYBOARD_POWER"),
    key(0x15F, 0x5F, 0x82, 0x8002, "IDS_KEYBOARD_SLEEP"),
    key(0x161, 0xD1, 0xF4, 0x8007, "IDS_KEYBOARD_ROLL_UP"),
    key(0x162, 0xD2, 0xF5, 0x8008, "IDS_KEYBOARD_ROLL_DOWN"),
    key(0x163, 0xFF, 0x83, 0x8003, "IDS_KEYBOARD_WAKE"),
    key(0x165, 0xAA, 0xC6, 0x8031, "MEDIA_WWW_SEARCH_15"),
    key(0x166, 0xAB, 0xCC, 0x8030, "MEDIA_WWW_FAVORITE_14"),
    key(0x167, 0xA8, 0xCB, 0x802C, "MEDIA_WWW_REFRESH_10"),
    key(0x168, 0xA9, 0xCA, 0x802D, "MEDIA_WWW_STOP_11"),
    key(0x169, 0xA7, 0xC9, 0x802F, "MEDIA_WWW_FORWARD_13"),
    key(0x16A, 0xA6, 0xC8, 0x802E, "MEDIA_WWW_BACK_12"),
    key(0x16B, 0xB6, 0xC5, 0x8020, "MEDIA_MY_PC_16"),
    key(0x16C, 0xB4, 0xC3, 0x8022, "MEDIA_MAIL_18"),
    key(0x16D, 0xB5, 0xC2, 0x8023, "MEDIA_PALYER_1"),
    // Pointer and editing functions: the OS leaves virtual-key codes
    // 0x88-0x8C and 0x97-0x9F unassigned, so they name these.
    key(0x16E, 0x88, 0x00, 0x800A, "IDS_KEYBOARD_MOU_PANLEFT"),
    key(0x16F, 0x89, 0x00, 0x800B, "IDS_KEYBOARD_MOU_PANRIGHT"),
    key(0x170, 0x8A, 0x00, 0x8009, "IDS_KEYBOARD_MOU_DBCLICK"),
    key(0x171, 0x01, 0xF1, 0x8004, "IDS_KEYBOARD_MOU_LEFT"),
    key(0x172, 0x02, 0xF2, 0x8005, "IDS_KEYBOARD_MOU_RIGHT"),
    key(0x173, 0x04, 0xF3, 0x8006, "IDS_KEYBOARD_MOU_MIDDLE"),
    key(0x174, 0x8B, 0xD2, 0x800C, "IDS_KEYBOARD_FUNC_ZOOMOUT"),
    key(0x175, 0x8C, 0xD3, 0x800D, "IDS_KEYBOARD_FUNC_ZOOMIN"),
    key(0x176, 0x97, 0x00, 0x800E, "IDS_KEYBOARD_FUNC_COPY"),
    key(0x177, 0x98, 0x00, 0x800F, "IDS_KEYBOARD_FUNC_CUT"),
    key(0x178, 0x99, 0x00, 0x8010, "IDS_KEYBOARD_FUNC_PASTE"),
    key(0x179, 0x9A, 0x00, 0x8011, "IDS_KEYBOARD_FUNC_MINI"),
    key(0x17A, 0x9B, 0x00, 0x8012, "IDS_KEYBOARD_FUNC_MAXI"),
    key(0x17B, 0x9C, 0xD4, 0x8013, "IDS_KEYBOARD_FUNC_WORD"),
    key(0x17C, 0x9D, 0xD5, 0x8014, "IDS_KEYBOARD_FUNC_EXCEL"),
    key(0x17D, 0x9E, 0x00, 0x8015, "IDS_KEYBOARD_FUNC_POWERPOINT"),
    key(0x17E, 0x9F, 0x00, 0x8016, "IDS_KEYBOARD_FUNC_CALENDAR"),
};

// Ids below 0x100 are their own row, and 0x100-0x17F fold into 0x80-0xFF. For example, 0x11C (Num
// Enter) becomes (0x11C - 0x80) & 0xFF = 0x9C. Ids of 0x80-0xFF also land in 0x80-0xFF, so the
// fold alone does not say whose row it is.
constexpr std::size_t rowIndexOf(KeyId key)
{
    return key < 0x100 ? key : ((key - 0x80) & 0xFF);
}

// Undoes the fold: row 0x9C gives 0x11C. A row of 0x80 or more always means an id of 0x100 or
// more, so a round trip through rowIndexOf and back tells a real key from one that only shares its
// row.
constexpr KeyId keyIdOfRow(std::size_t row)
{
    return static_cast<KeyId>(row < 0x80 ? row : row + 0x80);
}

// Rows no named key reaches keep the value-initialised KeyCatalogEntry. The member order here (vk,
// listCode, navVk, deviceCode, textKey) follows KeyCatalogEntry, not KeyRow.
constexpr std::array<KeyCatalogEntry, KeyCatalogRowCount> buildCatalog()
{
    std::array<KeyCatalogEntry, KeyCatalogRowCount> rows{};
    for (const KeyRow& k : NamedKeys)
        rows[rowIndexOf(k.key)] = {k.vk, k.listCode, k.navVk, k.deviceCode, k.textKey};
    return rows;
}

// Every named key has a row of its own, and that row leads back to it.
constexpr bool namedKeysFitTheRows()
{
    std::array<bool, KeyCatalogRowCount> taken{};
    for (const KeyRow& k : NamedKeys) {
        const std::size_t row = rowIndexOf(k.key);
        // A failed round trip rejects an id of 0x80-0xFF or above 0x17F. "taken" rejects two ids
        // folding to one row. The left and right Shift entries 0x036 and 0x136 pass because their
        // rows, 0x36 and 0xB6, differ.
        if (k.key == NoKey || keyIdOfRow(row) != k.key || taken[row] || k.listCode == EmptyListCode)
            return false;
        taken[row] = true;
    }
    return true;
}
// Adding a key that breaks any of these rules stops the build rather than silently overwriting a
// row.
static_assert(namedKeysFitTheRows());

constexpr auto Catalog = buildCatalog();

// The inverse of the vk column. Where rows share a code the first row in row
// order wins, except that 0x2C is Print Screen (not Sys Req). The mouse
// buttons' codes and 0xFF name no key a keyboard can send.
constexpr std::array<std::uint8_t, 256> buildVkTable()
{
    std::array<std::uint8_t, 256> table{};
    for (std::size_t row = 0; row < KeyCatalogRowCount; ++row) {
        const VirtualKey vk = Catalog[row].vk;
        // The table's zero value doubles as "no key", so a slot already non-zero was claimed by an
        // earlier row. For vk 0x10, row 0x2A (Left Shift) wins over rows 0x36 and 0xB6.
        // Mouse-button codes and 0xFF are left unmapped.
        if (vk == 0x00 || vk == 0x01 || vk == 0x02 || vk == 0x04 || vk == 0xFF || table[vk] != 0)
            continue;
        table[vk] = static_cast<std::uint8_t>(row);
    }
    // Without this line, Sys Req's row 0x54 would keep 0x2C, since it comes before Print Screen's
    // row rowIndexOf(0x137) = 0xB7.
    table[0x2C] = static_cast<std::uint8_t>(rowIndexOf(0x137));
    return table;
}

constexpr auto VkTable = buildVkTable();

// Position i is firmware device code 0xC0 + i. Position 14, usage 0x0CD, is code 0xCE, which the
// catalogue gives to key 0x122 (Play/Pause).
constexpr std::array<ConsumerUsage, ConsumerUsageCount> ConsumerUsageTable = {
    0x0E9, 0x0EA, 0x183, 0x18A, 0x192, 0x194, 0x221, 0x223, 0x224,
    0x225, 0x226, 0x227, 0x22A, 0x0E2, 0x0CD, 0x0B7, 0x0B6, 0x0B5, // 0xC0-0xD1; 0xD2-0xDF have none
};
constexpr std::uint16_t FirstFirmwareCode = 0xC0;

// The inverse of the consumer table: the first position of each usage up to
// the largest the table holds, ConsumerUsageCount for a usage it lacks.
constexpr ConsumerUsage LargestConsumerUsage =
    *std::max_element(ConsumerUsageTable.begin(), ConsumerUsageTable.end());

// Sized by the largest usage (0x22A), so any usage up to that value indexes the table directly.
constexpr std::array<std::uint8_t, LargestConsumerUsage + 1> buildConsumerPositionTable()
{
    // The sentinel ConsumerUsageCount has to fit in a uint8_t slot next to the real positions.
    static_assert(ConsumerUsageCount < 256);
    std::array<std::uint8_t, LargestConsumerUsage + 1> table{};
    table.fill(std::uint8_t(ConsumerUsageCount));
    // Walking backwards lets a lower position overwrite a higher one, so a usage listed twice maps
    // to its first position.
    for (std::size_t i = ConsumerUsageCount; i-- > 0;)
        table[ConsumerUsageTable[i]] = std::uint8_t(i);
    return table;
}

constexpr auto ConsumerPositionTable = buildConsumerPositionTable();

// Each entry pairs a key id with its consumer usage. The index of an entry is the MediaIndex used
// by mediaUsage, mediaKeyId and the two mediaIndexOf lookups.
constexpr std::array<MediaEntry, MediaCount> MediaTable = {{
    {0x16D, 0x183}, // Media Player
    {0x122, 0x0CD}, // Play/Pause
    {0x124, 0x0B7}, // Stop Play
    {0x110, 0x0B6}, // Prev Track
    {0x119, 0x0B5}, // Next Track
    {0x12E, 0x0EA}, // Volume -
    {0x130, 0x0E9}, // Volume +
    {0x120, 0x0E2}, // Mute
    {0x132, 0x223}, // WWW Home
    {0x167, 0x227}, // WWW Refresh
    {0x168, 0x226}, // WWW Stop
    {0x16A, 0x224}, // WWW Back
    {0x169, 0x225}, // WWW Forward
    {0x166, 0x22A}, // WWW Favorite
    {0x165, 0x221}, // WWW Search
    {0x16B, 0x194}, // My PC
    {0x121, 0x192}, // Calc
    {0x16C, 0x18A}, // Mail
}};

// Table order decides keyIdOfModifierMask: the lowest bit set in a mask wins.
constexpr std::array<ModifierEntry, ModifierCount> ModifierTable = {{
    {0x01, 0x01D}, // Left Ctrl
    {0x02, 0x02A}, // Left Shift
    {0x04, 0x038}, // Left Alt
    {0x08, 0x15B}, // Left Win
    {0x10, 0x11D}, // Right Ctrl
    {0x20, 0x036}, // Right Shift
    {0x40, 0x138}, // Right Alt
    {0x80, 0x15C}, // Right Win
}};

// Returned by entryOf for an id whose row belongs to another key or to no key, so callers always
// receive a reference they can read.
constexpr KeyCatalogEntry EmptyEntry{};

// The inverse of the device code column: the key of the first row, in row
// order, that carries each code (macros decode one code per event).
constexpr std::array<KeyId, 256> buildDeviceCodeTable()
{
    std::array<KeyId, 256> table{};
    // Walking rows downwards lets the lowest row win a shared code. Code 0x48 goes to Pause (row
    // 0x45), not Break (row 0xC6), and code 0xE5 goes to 0x036, not 0x136. Code 0 is skipped
    // because it marks a key that has no device code.
    for (std::size_t row = KeyCatalogRowCount; row-- > 0;) {
        if (const DeviceKeyCode code = Catalog[row].deviceCode; code != 0)
            table[code] = keyIdOfRow(row);
    }
    return table;
}

// With one-byte codes, 256 slots cover every value, so the table needs no range check of its own.
static_assert(sizeof(DeviceKeyCode) == 1, "the table holds every code");
constexpr auto DeviceCodeTable = buildDeviceCodeTable();

KeyId keyIdOfStoredCode(std::uint16_t code)
{
    // Codes of 256 and above give NoKey. A lower code that no row carries gives the table's zero
    // KeyId.
    return code < DeviceCodeTable.size() ? DeviceCodeTable[code] : NoKey;
}

// Returns the first row in row order, so list code 103, which both Right Shift rows carry, gives
// row 0x36. KeyCatalogRowCount means no row has the code.
std::size_t firstRowOfListCode(ListCode listCode)
{
    for (std::size_t row = 0; row < KeyCatalogRowCount; ++row) {
        if (Catalog[row].listCode == listCode)
            return row;
    }
    return KeyCatalogRowCount;
}

// Returns the first match, so a key id or usage listed twice resolves to its earlier entry.
template <typename Predicate> std::optional<MediaIndex> firstMediaIndex(Predicate matches)
{
    const auto* found = std::find_if(MediaTable.begin(), MediaTable.end(), matches);
    if (found == MediaTable.end())
        return std::nullopt;
    return static_cast<MediaIndex>(found - MediaTable.begin());
}

std::string lookUp(const TextLookup& lookup, std::string_view textKey)
{
    // An empty lookup function yields empty text, which makes keyText fall back to formatting the
    // number alone.
    return lookup ? lookup(textKey) : std::string();
}

} // namespace

const std::array<KeyCatalogEntry, KeyCatalogRowCount>& keyCatalog()
{
    return Catalog;
}

const std::array<std::uint8_t, 256>& vkTable()
{
    return VkTable;
}

const std::array<ConsumerUsage, ConsumerUsageCount>& consumerUsageTable()
{
    return ConsumerUsageTable;
}

const std::array<MediaEntry, MediaCount>& mediaTable()
{
    return MediaTable;
}

const std::array<ModifierEntry, ModifierCount>& modifierTable()
{
    return ModifierTable;
}

// The fold alone, with no round-trip check: rowOf(0x09C) is 0x9C, which is the row of 0x11C.
// entryOf performs the check.
std::size_t rowOf(KeyId key)
{
    return rowIndexOf(key);
}

// Rows past the catalogue give NoKey instead of an id no table holds.
KeyId keyIdOf(std::size_t row)
{
    return row < KeyCatalogRowCount ? keyIdOfRow(row) : NoKey;
}

const KeyCatalogEntry& entryOf(KeyId key)
{
    const std::size_t row = rowIndexOf(key);
    // A mismatch such as id 0x09C (whose row 0x9C belongs to 0x11C) gives EmptyEntry and never
    // another key's data.
    return keyIdOfRow(row) == key ? Catalog[row] : EmptyEntry;
}

DeviceCode deviceCodeOf(KeyId key)
{
    const DeviceKeyCode code = entryOf(key).deviceCode;
    // Codes 0x00 and 0xFF carry no device code. For example, key 0x16E with code 0x00 gives {None,
    // 0}.
    if (code == 0x00 || code == 0xFF)
        return {DeviceCodeClass::None, 0};
    // Codes 0x81-0x83 are kept apart from the keyboard range, as keyIdOfDeviceCode's System case
    // expects.
    if (code >= 0x81 && code <= 0x83)
        return {DeviceCodeClass::System, code};
    // Codes 0xF1-0xF8 form their own class. keyIdOfDeviceCode maps no Pointer code back to a key.
    if (code >= 0xF1 && code <= 0xF8)
        return {DeviceCodeClass::Pointer, code};
    // Every remaining code is Keyboard, including the 0xC0-0xD5 firmware codes of the media and
    // function rows.
    return {DeviceCodeClass::Keyboard, code};
}

KeyId keyIdOfDeviceCode(DeviceCodeClass codeClass, std::uint16_t value)
{
    switch (codeClass) {
    case DeviceCodeClass::Keyboard:
        // Any one-byte code is accepted here, including those deviceCodeOf would have classed
        // otherwise.
        return keyIdOfStoredCode(value);
    case DeviceCodeClass::System:
        return value >= 0x81 && value <= 0x83 ? keyIdOfStoredCode(value) : NoKey;
    case DeviceCodeClass::Consumer: {
        // Usage 0x0E9 is at position 0, so it becomes code 0xC0, which the catalogue gives to key
        // 0x130. A usage above 0x22A, or one the table lacks, hits the sentinel and gives NoKey.
        const std::size_t position =
            value < ConsumerPositionTable.size() ? ConsumerPositionTable[value] : ConsumerUsageCount;
        if (position == ConsumerUsageCount)
            return NoKey;
        return keyIdOfStoredCode(static_cast<std::uint16_t>(FirstFirmwareCode + position));
    }
    case DeviceCodeClass::Pointer:
    case DeviceCodeClass::None:
        break;
    }
    return NoKey;
}

KeyId keyIdOfModifierMask(ModifierMask mask)
{
    for (const ModifierEntry& m : ModifierTable) {
        // Only one key is returned even when several bits are set: mask 0x12 gives Left Shift
        // (0x02A), not Right Ctrl.
        if (mask & m.bit)
            return m.keyId;
    }
    return NoKey;
}

ModifierMask modifierMaskOf(KeyId key)
{
    for (const ModifierEntry& m : ModifierTable) {
        // Only the ids in the table match, so 0x136 (Right Shift with the E0 prefix) gives 0 even
        // though it is the same key as 0x036.
        if (m.keyId == key)
            return m.bit;
    }
    return 0;
}

std::string keyText(KeyId key, const TextLookup& lookup, std::size_t capacity)
{
    const std::string_view textKey = entryOf(key).textKey;
    // A key with no row, or with a text key the lookup does not know, is shown as its number
    // through the unknown-key text.
    std::string text = textKey.empty() ? std::string() : lookUp(lookup, textKey);
    if (text.empty())
        text = formatNumber(lookUp(lookup, UnknownKeyTextKey), key);
    // Capacity 0 always gives an empty string. NoTextLimit keeps the whole text, and any other
    // capacity keeps at most capacity - 1 characters as leadingCharacters counts them.
    if (capacity == 0)
        return {};
    if (capacity != NoTextLimit)
        text.resize(leadingCharacters(text, capacity - 1).size());
    return text;
}

std::string listText(ListCode listCode, const TextLookup& lookup)
{
    const std::size_t row = firstRowOfListCode(listCode);
    // List code 0x8032 belongs to key 0x064, whose text key is empty, so it gives "" here, with no
    // fallback to a number as in keyText.
    if (row == KeyCatalogRowCount || Catalog[row].textKey.empty())
        return {};
    return lookUp(lookup, Catalog[row].textKey);
}

KeyId keyIdOfListCode(ListCode listCode)
{
    const std::size_t row = firstRowOfListCode(listCode);
    // Shares firstRowOfListCode's rule: a list code carried by several rows names the key of the
    // lowest row.
    return row == KeyCatalogRowCount ? NoKey : keyIdOfRow(row);
}

ListCode listCodeOf(KeyId key)
{
    return entryOf(key).listCode;
}

KeyId keyIdOfHookEvent(std::uint32_t vk, std::uint32_t flags)
{
    // Right Shift may arrive with a virtual-key code the table does not
    // know (VK_RSHIFT); its scan code alone identifies it.
    const KeyId scan = static_cast<KeyId>(((flags >> 16) & 0xFF) | ((flags & (1u << 24)) ? 0x100 : 0));
    // Bits 16-23 of flags hold the scan code and bit 24 adds 0x100 for the E0 prefix. Scan 0x036
    // returns before the virtual-key code is consulted at all.
    if (scan == 0x036)
        return scan;
    // 0xFF names no key in VkTable, so the scan code is all there is to go on.
    if (vk == 0xFF)
        return scan;
    // A virtual-key code the table does not map lands on row 0.
    const std::size_t vkRow = vk < VkTable.size() ? VkTable[vk] : 0;
    const KeyId vkKey = keyIdOfRow(vkRow);
    // With no scan code, the virtual-key code alone decides.
    if ((scan & 0xFF) == 0)
        return vkKey;
    // The scan code is trusted when it names the key the virtual-key code
    // stands for (in either Num Lock state) or when the two differ only in
    // the E0 prefix; otherwise the layout has moved the key and the
    // virtual-key code decides.
    const KeyCatalogEntry& scanEntry = entryOf(scan);
    // Vk 0x24 with scan 0x047 matches navVk and gives keypad 7. Vk 0xBF with scan 0x135 matches on
    // the row (0x35 on both sides) and gives 0x135. Vk 0x41 with scan 0x010 matches neither, so it
    // gives 0x01E.
    if (scanEntry.vk == vk || scanEntry.navVk == vk || vkRow == (scan & 0xFF))
        return scan;
    return vkKey;
}

bool isReleaseOnlyKey(KeyId key)
{
    // Exactly four ids answer true, and no table is consulted.
    return key == 0x054 || key == 0x071 || key == 0x072 || key == 0x137;
}

ConsumerUsage mediaUsage(std::size_t index)
{
    // An index past the table gives usage 0 instead of failing.
    return index < MediaTable.size() ? MediaTable[index].usage : 0;
}

KeyId mediaKeyId(std::size_t index)
{
    return index < MediaTable.size() ? MediaTable[index].keyId : NoKey;
}

std::optional<MediaIndex> mediaIndexOfUsage(ConsumerUsage usage)
{
    return firstMediaIndex([usage](const MediaEntry& m) { return m.usage == usage; });
}

std::optional<MediaIndex> mediaIndexOfKeyId(KeyId key)
{
    return firstMediaIndex([key](const MediaEntry& m) { return m.keyId == key; });
}

std::vector<std::string_view> keyCatalogTextKeys()
{
    std::vector<std::string_view> keys;
    // Only the first occurrence of each text key is kept, so the shared Right Shift text key
    // appears once. The linear search is quadratic in the number of rows.
    for (const KeyCatalogEntry& entry : Catalog) {
        if (!entry.textKey.empty() && std::find(keys.begin(), keys.end(), entry.textKey) == keys.end())
            keys.push_back(entry.textKey);
    }
    // Added last so that the fallback text keyText can ask for is always part of the list.
    keys.push_back(UnknownKeyTextKey);
    return keys;
}

} // namespace tesmarin::model
