#pragma once

// The keyboard does not store the profile image. Per on-board profile it keeps
// a key map of 108 three-byte entries, and one macro area shared by all
// profiles. These functions turn the apply snapshot into those bytes and send
// them, and turn what the keyboard holds back into profile-image form.
//
// Everything read from the keyboard is outside input: no value it holds can
// make a decoder read or write outside a buffer. What a profile image cannot
// hold is cut (see decodeMacroArea).

#include "device/commandset.h"
#include "device/defaultkeymap.h"
#include "model/profileimage.h"
#include "model/profileimages.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tesmarin::device {

// One key-map entry.
//   0 0 0          nothing
//   2 1 mask       a modifier key (ModifierMask)
//   2 2 code       any other key (DeviceKeyCode)
//   3 lo hi        a HID consumer usage
//   4 lo hi        a system usage (read only)
//   5 0 0          a slot without a key of its own
//   5 1 position   play the macro at that 0-based position of the macro area
//   5 2 0          stop the macro being played
//   5 5 index      keyboard function 0-10
struct WireKey
{
    static constexpr std::uint8_t kNothing = 0;
    static constexpr std::uint8_t kKey = 2;
    static constexpr std::uint8_t kConsumer = 3;
    static constexpr std::uint8_t kSystem = 4;
    static constexpr std::uint8_t kSpecial = 5;
    // b1 of kKey entries.
    static constexpr std::uint8_t kModifier = 1;
    static constexpr std::uint8_t kOrdinary = 2;
    // b1 of kSpecial entries.
    static constexpr std::uint8_t kPlayMacro = 1;
    static constexpr std::uint8_t kStopMacro = 2;
    static constexpr std::uint8_t kFunction = 5;

    std::uint8_t type = 0;
    std::uint8_t b1 = 0;
    std::uint8_t b2 = 0;

    static WireKey at(const KeyMap& map, std::size_t slot)
    {
        return {map[slot * kWireKeySize], map[slot * kWireKeySize + 1], map[slot * kWireKeySize + 2]};
    }
    void storeAt(KeyMap& map, std::size_t slot) const
    {
        map[slot * kWireKeySize] = type;
        map[slot * kWireKeySize + 1] = b1;
        map[slot * kWireKeySize + 2] = b2;
    }

    friend constexpr bool operator==(const WireKey&, const WireKey&) = default;
};

// The key a key-map entry or a macro event's code names; 0 for none.
model::KeyId keyIdOfWireKey(WireKey key);

// The keyboard's factory key map, which says which physical key sits in each
// slot. It holds the built-in copy until the keyboard has reported its own on
// attach. Thread-safe: the attach thread replaces it while a flow may encode.
class DefaultKeyMap
{
public:
    DefaultKeyMap() : m_map(builtInDefaultKeyMap()) {}

    KeyMap keyMap() const
    {
        std::lock_guard lock(m_mutex);
        return m_map;
    }
    void replace(const KeyMap& map)
    {
        std::lock_guard lock(m_mutex);
        m_map = map;
    }

private:
    mutable std::mutex m_mutex;
    KeyMap m_map;
};

// Language keys of the messages the codec shows.
inline constexpr std::string_view kMacroTooLongKey = "EXTRA_MACRO_TOO_LONG";
inline constexpr std::string_view kProfileSpaceTightKey = "EXTRA_PROFILE_SPACE_TIGHT";
inline constexpr std::string_view kKeyboardWriteFailedKey = "EXTRA_KEYBOARD_WRITE_FAILED";
inline constexpr std::string_view kNewMacroPrefixKey = "MACRO_NEW_PREFIX";

// What the codec needs from the layer above: a message box and a language
// text. Called on the thread that runs uploadSnapshot or downloadImage.
class CodecView
{
public:
    virtual ~CodecView() = default;
    // A message box with the language text of `key` and OK; returns when closed.
    virtual void showMessage(std::string_view key) = 0;
    // The language text of `key`, UTF-8.
    virtual std::string text(std::string_view key) = 0;
};

// The macro area (little-endian): a 16-byte header, a table of 16-bit block
// offsets, then the macro blocks without gaps.
//   block: u16 event count, u8 repeat count, u8 name length (UTF-16 units,
//          0 without names), 4 bytes per event, the name without terminator
//   event: u16 word (bits 0-11 delay in 10 ms units, bits 12-14 type, bit 15
//          set for key down), then two code bytes as in a WireKey's b1, b2
struct MacroArea
{
    static constexpr std::size_t kMagicOffset = 0;
    static constexpr std::size_t kSizeOffset = 2;
    static constexpr std::size_t kCountOffset = 4;
    static constexpr std::size_t kNamesIncludedOffset = 6;
    static constexpr std::size_t kHeaderSize = 16; // bytes 8-15 reserved, 0
    static constexpr std::size_t kOffsetSize = 2;
    static constexpr std::size_t kBlockHeaderSize = 4;
    static constexpr std::size_t kEventSize = 4;
    static constexpr std::uint16_t kMagic = 0x55AA;
    static constexpr std::uint16_t kDelayMask = 0x0FFF;
    static constexpr std::uint32_t kDelayUnitMs = 10;
    static constexpr int kTypeShift = 12;
    static constexpr std::uint16_t kTypeMask = 0x7;
    static constexpr std::uint16_t kKeyDownBit = 0x8000;
    // Event types: the WireKey types that can appear in an event.
    static constexpr std::uint8_t kEventNone = 0;
    static constexpr std::uint8_t kEventKey = WireKey::kKey;
    static constexpr std::uint8_t kEventSystem = WireKey::kSystem;
};

enum class MacroNames
{
    Excluded,
    Included,
};

struct MacroAreaSizes
{
    std::size_t withoutNames = 0;
    std::size_t withNames = 0;
};

MacroAreaSizes macroAreaSizes(std::span<const model::MacroRecord> macros);

// The key map of snapshot area `area`: the default map with each assigned
// key's entry replaced. A record kind without an encoding of its own (and a
// media index outside 0-17) keeps the slot's default entry.
KeyMap encodeKeyMap(const model::ApplySnapshot& snapshot, int area, const KeyMap& defaults);
// Fills area `area` of `image` (which must have block 1) from a keyboard map.
void decodeKeyMap(const KeyMap& keyboard, const KeyMap& defaults, model::ProfileImage& image, int area);
// The keyboard's key maps have no room for some records, so the program is
// their only keeper: after a download, `downloaded` takes from `keeper` (the
// working copy) every record no slot of `defaults` holds (the G-key records
// of both banks, and every record of the carried-along area), and each
// launch-program or text-block record, with its text, whose slot holds
// exactly what encoding the record gives. A slot holding anything else was
// changed elsewhere: the keyboard's record stays. A carried macro assignment
// is renumbered to its macro's position in `keeper`'s list, the number the
// downloaded list gives that macro.
void carryOverUnheldRecords(const model::ProfileImage& keeper, model::ProfileImage& downloaded,
                            const KeyMap& defaults);

// The macro area of `size` bytes (at least the size the names choice needs).
std::vector<std::uint8_t> encodeMacroArea(std::span<const model::MacroRecord> macros, MacroNames names,
                                          std::size_t size);
// Reads the macro list from an area as the keyboard holds it. Nothing outside
// `area` is read, however the header, offsets and counts run:
//   - more than 100 macros: the first 100 are kept;
//   - a macro whose offset is missing, points into the header or leaves no
//     room for the block's header becomes a macro without events (so later
//     positions keep their ids);
//   - events past the end of the area are dropped, and so is every event past
//     the first 2000;
//   - a name is cut at the end of the area and to 249 characters.
// Macros without a stored name are called `newPrefix` followed by i + 1.
// Returns the number of macros.
std::size_t decodeMacroArea(std::span<const std::uint8_t> area, std::vector<model::MacroRecord>& macros,
                            std::u16string_view newPrefix);

enum class UploadTargets
{
    ActiveProfile,
    AllProfiles,
};

// What the uploader and downloader work with.
struct CodecContext
{
    CommandSet& commands;
    const DefaultKeyMap& defaults;
    CodecView& view;
};

// Sends the snapshot: the macro area (with names when they fit the keyboard's
// capacity, without them otherwise) and the key maps of the targets, inside
// one session. Shows EXTRA_MACRO_TOO_LONG and sends nothing when even the
// area without names does not fit, and EXTRA_PROFILE_SPACE_TIGHT after an
// upload without names. A block the keyboard does not take ends the upload
// (the session is still closed) and shows EXTRA_KEYBOARD_WRITE_FAILED, as
// does an active profile that cannot be read. Returns 1 when the macro area
// and every key map were written, else 0. Run while SnapshotLock is held (inside takeSnapshot).
int uploadSnapshot(const CodecContext& context, const model::ApplySnapshot& snapshot, UploadTargets targets);

// The keyboard's content as profile-file bytes: the three key maps decoded
// into areas 0-2, area 3 zero, the macro list, no strings. None when the
// active profile is unknown or a read fails.
std::optional<std::vector<std::uint8_t>> downloadImage(const CodecContext& context);
// The same into `bytes`, whose storage is reused (a caller that downloads
// again and again keeps one buffer). Returns 1, or 0 with `bytes` empty.
int downloadImageInto(const CodecContext& context, std::vector<std::uint8_t>& bytes);

} // namespace tesmarin::device
