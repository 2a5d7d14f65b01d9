#pragma once

// The key catalogue: every key, media command, system command and pointer
// function the program can name, assign or record, with the codes the
// keyboard, the OS and the editors use for it. Pure data and pure functions:
// no state, no lock, safe from any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesmarin::model {

// A key by its PC/AT set-1 scan code; E0-prefixed keys have 0x100 added.
// Keys without a scan code of their own (media, system, pointer and editing
// functions) use codes in 0x110-0x17E that no scan code occupies.
using KeyId = std::uint16_t;
// The code the keyboard firmware stores for a key (see DeviceCodeClass).
using DeviceKeyCode = std::uint8_t;
// Position of a key in the editors' key lists: 0-105, 0x8001-0x8032 for keys
// outside those lists, EmptyListCode for a row that names no key.
using ListCode = std::uint16_t;
// Value stored for a media assignment, 0-17.
using MediaIndex = std::uint8_t;
// Modifier bits as the keyboard reports them (bit 0 Left Ctrl ... bit 7 Right Win).
using ModifierMask = std::uint8_t;
// A 16-bit HID consumer-page usage.
using ConsumerUsage = std::uint16_t;
// A Windows virtual-key code (the platform layer translates to these).
using VirtualKey = std::uint8_t;

inline constexpr KeyId NoKey = 0;
// Keys the system acts on by itself (the Windows keys, the Application key)
// and Print Screen, which delivers no usable press.
inline constexpr KeyId LeftWindowsKey = 0x15B;
inline constexpr KeyId RightWindowsKey = 0x15C;
inline constexpr KeyId ApplicationKey = 0x15D;
inline constexpr KeyId PrintScreenKey = 0x137;
inline constexpr std::size_t KeyCatalogRowCount = 256;
inline constexpr ListCode EmptyListCode = 0xFFFF;
inline constexpr std::size_t KeyListLength = 106; // list codes 0..105
inline constexpr ListCode FirstExtraListCode = 0x8001;
inline constexpr ListCode LastExtraListCode = 0x8032;
inline constexpr std::size_t MediaCount = 18;
inline constexpr std::size_t ConsumerUsageCount = 32;
inline constexpr std::size_t ModifierCount = 8;
inline constexpr std::size_t NoTextLimit = static_cast<std::size_t>(-1);
// Language key of the text shown for a key that has no text of its own; the
// text is a format with one integer placeholder that receives the KeyId.
inline constexpr std::string_view UnknownKeyTextKey = "UNKNOWN_KEY";

enum class DeviceCodeClass
{
    None,     // 0x00 or 0xFF: the keyboard has no code for the key
    Keyboard, // a HID keyboard usage, or a firmware media/editing code 0xC0-0xD5
    System,   // 0x81-0x83: Power, Sleep, Wake
    Consumer, // never a stored code: a consumer usage met while decoding keyboard data
    Pointer,  // 0xF1-0xF8: mouse buttons and wheel
};

struct DeviceCode
{
    DeviceCodeClass codeClass = DeviceCodeClass::None;
    std::uint16_t value = 0;
    friend constexpr bool operator==(const DeviceCode&, const DeviceCode&) = default;
};

// One row of the catalogue. An empty row has listCode EmptyListCode and every
// other field 0 or empty.
struct KeyCatalogEntry
{
    VirtualKey vk = 0;
    ListCode listCode = EmptyListCode;
    // The keypad keys' navigation meaning (Num 7 -> Home ...); vk otherwise.
    VirtualKey navVk = 0;
    DeviceKeyCode deviceCode = 0;
    // Language key (section TEXT) naming the key; empty for F13.
    std::string_view textKey;
};

struct MediaEntry
{
    KeyId keyId;
    ConsumerUsage usage;
};

struct ModifierEntry
{
    ModifierMask bit;
    KeyId keyId;
};

// Looks a language key up in section TEXT of the current language file. The
// caller decides the language; the catalogue only names keys.
using TextLookup = std::function<std::string(std::string_view textKey)>;

// The tables. Row r describes KeyId r below 0x80 and KeyId r + 0x80 above.
const std::array<KeyCatalogEntry, KeyCatalogRowCount>& keyCatalog();
// Indexed by virtual-key code: the row of the key the code stands for, or 0.
const std::array<std::uint8_t, 256>& vkTable();
// Indexed by firmware code - 0xC0: the consumer usage of codes 0xC0-0xD1, 0 after.
const std::array<ConsumerUsage, ConsumerUsageCount>& consumerUsageTable();
// Indexed by MediaIndex.
const std::array<MediaEntry, MediaCount>& mediaTable();
// In bit order 0x01 ... 0x80.
const std::array<ModifierEntry, ModifierCount>& modifierTable();

std::size_t rowOf(KeyId key);
// KeyId of row; 0 for a row outside the table.
KeyId keyIdOf(std::size_t row);
// The row describing key, or an empty row when key names no row (a KeyId
// whose row describes another KeyId, such as 0xC8 or 0x248).
const KeyCatalogEntry& entryOf(KeyId key);

DeviceCode deviceCodeOf(KeyId key);
KeyId keyIdOfDeviceCode(DeviceCodeClass codeClass, std::uint16_t value);

KeyId keyIdOfModifierMask(ModifierMask mask);
ModifierMask modifierMaskOf(KeyId key);

// The key's language text; when it has none (or it is empty) the text of
// UNKNOWN_KEY formatted with the KeyId. Cut to capacity - 1 characters
// (Unicode code points of the UTF-8 result).
std::string keyText(KeyId key, const TextLookup& lookup, std::size_t capacity = NoTextLimit);
// Text of the first row carrying listCode; empty when none does.
std::string listText(ListCode listCode, const TextLookup& lookup);
KeyId keyIdOfListCode(ListCode listCode);
ListCode listCodeOf(KeyId key);

// What a keyboard hook reports for a key message: the virtual-key code and
// the message's flag word (bits 16-23 scan code, bit 24 extended).
KeyId keyIdOfHookEvent(std::uint32_t vk, std::uint32_t flags);
// Keys that report only a release; the recorder adds the press itself.
bool isReleaseOnlyKey(KeyId key);

// 0 for an index outside 0-17.
ConsumerUsage mediaUsage(std::size_t index);
KeyId mediaKeyId(std::size_t index);
std::optional<MediaIndex> mediaIndexOfUsage(ConsumerUsage usage);
std::optional<MediaIndex> mediaIndexOfKeyId(KeyId key);

// Every language key keyText and listText may look up, each once (the key
// texts in row order, then UNKNOWN_KEY).
std::vector<std::string_view> keyCatalogTextKeys();

} // namespace tesmarin::model
