#pragma once

// The profile image: what every key and G key does in each on-board profile,
// the macros those assignments play, and the texts some assignments carry.
// Its byte layout is the profile file's (see storage/profilefile.h) and the
// record addresses are the ones the keyboard codecs compute, so every block
// below reads and writes exactly its documented bytes; fields the program
// does not interpret are kept as read.

#include "model/endian.h"
#include "model/keycatalog.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tesmarin::model {

inline constexpr int kProfileAreaCount = 4; // areas 0-2 are the on-board profiles, 3 is carried along
inline constexpr int kRecordsPerArea = 512;
inline constexpr int kRecordCount = kProfileAreaCount * kRecordsPerArea;
inline constexpr int kGKeyCount = 9;
inline constexpr int kGKeyBankAFirstRecord = 256;
inline constexpr int kGKeyBankBFirstRecord = kGKeyBankAFirstRecord + kGKeyCount;
inline constexpr std::uint16_t kGKeyCodeBankA = 0x0301; // G1; G9 is 0x0309
inline constexpr std::uint16_t kGKeyCodeBankB = 0x1301;
inline constexpr std::size_t kMaxMacroCount = 100;
inline constexpr std::size_t kMaxMacroEventCount = 2000;

enum class AssignmentKind : std::uint16_t
{
    Default = 0,
    Disabled = 1,
    Key = 2,           // value: the KeyId sent
    LaunchProgram = 3, // value: offset of the path in a file's string area
    PlayMacro = 4,     // value: macroId; gkeyCode: the repeat count set by the editor
    StopMacro = 5,
    TextBlock = 6, // value: offset of the text in a file's string area
    Media = 7,     // value: MediaIndex 0-17
    Function = 8,  // value: function index 0-10
};

// Kinds 3 and 6 carry a text in the record's string slot.
constexpr bool carriesText(AssignmentKind kind)
{
    return kind == AssignmentKind::LaunchProgram || kind == AssignmentKind::TextBlock;
}

struct KeyAssignment
{
    static constexpr std::size_t kSize = 16;
    static constexpr std::size_t kKindOffset = 0;
    static constexpr std::size_t kGKeyCodeOffset = 2;
    static constexpr std::size_t kValueOffset = 4;
    static constexpr std::size_t kReservedOffset = 8;
    static constexpr std::size_t kReservedSize = 8;

    // Any 16-bit value is kept, also kinds this program does not know.
    AssignmentKind kind = AssignmentKind::Default;
    std::uint16_t gkeyCode = 0;
    std::uint32_t value = 0;
    std::array<std::uint8_t, kReservedSize> reserved{};

    static KeyAssignment read(std::span<const std::uint8_t, kSize> bytes)
    {
        KeyAssignment r;
        r.kind = AssignmentKind(loadLe16(bytes.data() + kKindOffset));
        r.gkeyCode = loadLe16(bytes.data() + kGKeyCodeOffset);
        r.value = loadLe32(bytes.data() + kValueOffset);
        for (std::size_t i = 0; i < kReservedSize; ++i)
            r.reserved[i] = bytes[kReservedOffset + i];
        return r;
    }

    void write(std::span<std::uint8_t, kSize> bytes) const
    {
        storeLe16(bytes.data() + kKindOffset, std::uint16_t(kind));
        storeLe16(bytes.data() + kGKeyCodeOffset, gkeyCode);
        storeLe32(bytes.data() + kValueOffset, value);
        for (std::size_t i = 0; i < kReservedSize; ++i)
            bytes[kReservedOffset + i] = reserved[i];
    }

    friend bool operator==(const KeyAssignment&, const KeyAssignment&) = default;
};

struct ImageHeader
{
    static constexpr std::size_t kSize = 32;
    static constexpr std::size_t kMagicOffset = 0;
    static constexpr std::size_t kHeaderSizeOffset = 2;
    static constexpr std::size_t kFormatMajorOffset = 4;
    static constexpr std::size_t kFormatMinorOffset = 6;
    static constexpr std::size_t kTotalSizeOffset = 8;
    static constexpr std::size_t kRecordCountOffset = 12;
    static constexpr std::size_t kMacroCountOffset = 14;
    static constexpr std::size_t kStringBytesOffset = 16;
    static constexpr std::size_t kReservedOffset = 20;
    static constexpr std::size_t kReservedSize = 10;
    static constexpr std::size_t kHeaderFlagOffset = 30;
    static constexpr std::size_t kHeaderSumOffset = 31;

    static constexpr std::uint16_t kMagic = 0x4446;
    static constexpr std::uint16_t kFormatMajor = 3;
    static constexpr std::uint16_t kFormatMinor = 1;

    std::uint16_t magic = kMagic;
    std::uint16_t headerSize = kSize;
    std::uint16_t formatMajor = kFormatMajor;
    std::uint16_t formatMinor = kFormatMinor;
    std::uint32_t totalSize = 0;
    std::uint16_t recordCount = kRecordCount;
    std::uint16_t macroCount = 0;
    std::uint32_t stringBytes = 0;
    std::array<std::uint8_t, kReservedSize> reserved{};
    std::uint8_t headerFlag = 0; // 0 in every image the program builds; readers accept 0 or 1
    std::uint8_t headerSum = 0;  // byte sum of bytes 0-30, modulo 256

    static ImageHeader read(std::span<const std::uint8_t, kSize> bytes);
    void write(std::span<std::uint8_t, kSize> bytes) const;

    static std::uint8_t byteSum(std::span<const std::uint8_t, kSize> bytes);
    // The sum of this header's bytes 0-30 as they would be written.
    std::uint8_t computeSum() const;
    // Sets macroCount, stringBytes, totalSize, headerFlag 0 and, last, headerSum.
    void rewrite(std::uint16_t macros, std::uint32_t strings);

    friend bool operator==(const ImageHeader&, const ImageHeader&) = default;
};

// Identifies the keyboard model the image was made for; written with these
// bytes and never interpreted, but a loaded block is kept as read.
struct ImageDeviceBlock
{
    static constexpr std::size_t kSize = 32;
    static constexpr std::array<std::uint8_t, kSize> kDefaultBytes{
        0x4B, 0x48, 0x20, 0x00, 0x20, 0x80, 0x00, 0x00, 0x04, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00,
        0x45, 0x0C, 0x44, 0x76, 0x4F, 0x1C, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

    std::array<std::uint8_t, kSize> bytes = kDefaultBytes;

    friend bool operator==(const ImageDeviceBlock&, const ImageDeviceBlock&) = default;
};

// Sum of the sizes of the fixed part of a file: the header, the device block
// and the record table.
inline constexpr std::size_t kMainBlockSize = 32832;
inline constexpr std::size_t kMacroRecordSize = 16512;

// The total size a header must announce, in 64 bits so that no sum can wrap.
constexpr std::uint64_t expectedTotalSize(std::uint64_t macroCount, std::uint64_t stringBytes)
{
    return kMainBlockSize + macroCount * kMacroRecordSize + stringBytes;
}

enum class KeyDirection : std::uint16_t
{
    Down = 0,
    Up = 1,
};

struct MacroEvent
{
    static constexpr std::size_t kSize = 8;
    static constexpr std::size_t kDelayOffset = 0;
    static constexpr std::size_t kKeyOffset = 4;
    static constexpr std::size_t kDirectionOffset = 6;

    std::uint32_t delayMs = 0; // pause between this event and the next one
    KeyId key = 0;
    KeyDirection direction = KeyDirection::Down;

    static MacroEvent read(std::span<const std::uint8_t, kSize> bytes)
    {
        return {loadLe32(bytes.data() + kDelayOffset), loadLe16(bytes.data() + kKeyOffset),
                KeyDirection(loadLe16(bytes.data() + kDirectionOffset))};
    }

    void write(std::span<std::uint8_t, kSize> bytes) const
    {
        storeLe32(bytes.data() + kDelayOffset, delayMs);
        storeLe16(bytes.data() + kKeyOffset, key);
        storeLe16(bytes.data() + kDirectionOffset, std::uint16_t(direction));
    }

    friend bool operator==(const MacroEvent&, const MacroEvent&) = default;
};

struct MacroRecord
{
    static constexpr std::size_t kSize = kMacroRecordSize;
    static constexpr std::size_t kNameOffset = 0;
    static constexpr std::size_t kNameUnits = 250; // 500 bytes of UTF-16
    static constexpr std::size_t kMaxNameLength = kNameUnits - 1;
    static constexpr std::size_t kRepeatCountOffset = 500;
    static constexpr std::size_t kReserved1Offset = 501;
    static constexpr std::size_t kIsNewOffset = 502;
    static constexpr std::size_t kReserved2Offset = 504;
    static constexpr std::size_t kMacroIdOffset = 506;
    static constexpr std::size_t kEventCountOffset = 508;
    static constexpr std::size_t kReserved3Offset = 510;
    static constexpr std::size_t kEventsOffset = 512;

    // The whole name field is kept, also what follows the terminator.
    std::array<char16_t, kNameUnits> nameUnits{};
    std::uint8_t repeatCount = 0; // 1-255
    std::uint8_t reserved1 = 0;
    std::uint16_t isNew = 0; // 1 while a macro made in the editor has not been applied
    std::uint16_t reserved2 = 0;
    std::uint16_t macroId = 0; // 1-100, unique in the list
    std::uint16_t eventCount = 0;
    std::uint16_t reserved3 = 0;
    std::array<MacroEvent, kMaxMacroEventCount> events{}; // the first eventCount are used

    static MacroRecord read(std::span<const std::uint8_t, kSize> bytes);
    // Reads a record from outside: a missing byte reads as zero, the event
    // count is cut to 2000 and the name to 249 characters.
    static MacroRecord readChecked(std::span<const std::uint8_t> bytes);
    // read and readChecked into this record, every field replaced (for
    // loaders that fill a list in place).
    void load(std::span<const std::uint8_t, kSize> bytes);
    void loadChecked(std::span<const std::uint8_t> bytes);
    void write(std::span<std::uint8_t, kSize> bytes) const;

    // The name up to its terminator, at most 249 characters.
    std::u16string name() const;
    std::u16string_view nameView() const;
    // Stores at most 249 characters and clears the rest of the field.
    void setName(std::u16string_view name);
    std::span<const MacroEvent> usedEvents() const;

    // Field by field, compared as one block of bytes (the record has no padding).
    friend bool operator==(const MacroRecord&, const MacroRecord&);
};

// Header, device block and record table: the first 32832 bytes of a file.
struct ImageMainBlock
{
    static constexpr std::size_t kSize = kMainBlockSize;
    static constexpr std::size_t kHeaderOffset = 0;
    static constexpr std::size_t kDeviceBlockOffset = 32;
    static constexpr std::size_t kRecordTableOffset = 64;

    ImageHeader header;
    ImageDeviceBlock deviceBlock;
    std::array<KeyAssignment, kRecordCount> records{};

    // Byte address of a record inside this block.
    static constexpr std::size_t recordOffset(int profile, int index)
    {
        return kRecordTableOffset + std::size_t(profile * kRecordsPerArea + index) * KeyAssignment::kSize;
    }

    void read(std::span<const std::uint8_t, kSize> bytes);
    void write(std::span<std::uint8_t, kSize> bytes) const;

    // Field by field, compared as one block of bytes (the block has no padding).
    friend bool operator==(const ImageMainBlock&, const ImageMainBlock&);
};

static_assert(ImageMainBlock::kDeviceBlockOffset == ImageHeader::kSize);
static_assert(ImageMainBlock::kRecordTableOffset == ImageHeader::kSize + ImageDeviceBlock::kSize);
static_assert(ImageMainBlock::recordOffset(kProfileAreaCount, 0) == ImageMainBlock::kSize);
static_assert(MacroRecord::kEventsOffset + kMaxMacroEventCount * MacroEvent::kSize == MacroRecord::kSize);
static_assert(MacroRecord::kNameOffset + MacroRecord::kNameUnits * 2 == MacroRecord::kRepeatCountOffset);

// The text of one record: owned UTF-16 without terminator, and its size in
// bytes with the terminator, 0 when the slot is empty. A slot may hold an
// empty text; its size is then 2.
class StringSlot
{
public:
    bool isEmpty() const { return m_size == 0; }
    std::u16string_view text() const { return m_text; }
    std::uint32_t size() const { return m_size; }

    // The text ends at its first NUL, as it would in a file.
    void setText(std::u16string_view text);
    void clear();

    friend bool operator==(const StringSlot&, const StringSlot&) = default;

private:
    std::u16string m_text;
    std::uint32_t m_size = 0;
};

// The edit image: block 1 (header, device block, records), the macro list,
// the string slots and stringBytes. Not thread-safe: hold ImageLock
// (model/profileimages.h) around every access.
class ProfileImage
{
public:
    ProfileImage();

    bool hasMainBlock() const { return m_main != nullptr; }
    ImageMainBlock* mainBlock() { return m_main.get(); }
    const ImageMainBlock* mainBlock() const { return m_main.get(); }
    // Takes over a block read from a file or the keyboard.
    void setMainBlock(std::unique_ptr<ImageMainBlock> block) { m_main = std::move(block); }

    // Block 1 becomes the default image. The macro list and the slots are not
    // touched: callers release them first. Returns 1, or 0 when memory is short.
    int createDefaultImage();
    // Zeroes the 512 records of one area and gives its G-key records their codes.
    void clearArea(int area);

    // nullptr outside areas 0-3, indices 0-511, or without block 1.
    KeyAssignment* recordAt(int profile, int index);
    const KeyAssignment* recordAt(int profile, int index) const;
    // nullptr outside areas 0-3 and indices 0-511.
    StringSlot* slotAt(int profile, int index);
    const StringSlot* slotAt(int profile, int index) const;

    std::uint16_t macroCount() const { return std::uint16_t(m_macros.size()); }
    std::span<MacroRecord> macros() { return m_macros; }
    std::span<const MacroRecord> macros() const { return m_macros; }
    // Installs a new macro list; more than 100 macros are cut to the first 100.
    void setMacros(std::vector<MacroRecord> macros);
    // For a loader that overwrites every macro: makes the list `count` macros
    // long (at most 100) and returns it. The old list's storage is reused when
    // it is large enough, so a macro may still hold an old one's content.
    std::span<MacroRecord> macrosToOverwrite(std::size_t count);
    // The 0-based list position of the macro with that id, 0 also when there
    // is none: callers cannot tell the first macro from a missing one.
    int macroIndexOfId(std::uint16_t id) const;
    // The macroId at a list position, 0 outside the list.
    std::uint16_t macroIdAt(int position) const;

    // The announced size of the string area. Callers that change a slot keep
    // it up to date (setSlotText and releaseSlot do).
    std::uint32_t stringBytes() const { return m_stringBytes; }
    void setStringBytes(std::uint32_t bytes) { m_stringBytes = bytes; }
    // Replaces a slot's text and adjusts stringBytes.
    void setSlotText(int profile, int index, std::u16string_view text);
    // Empties a slot and subtracts its size from stringBytes.
    void releaseSlot(int profile, int index);

    // Free blocks 4 (slots), 2 (macros) and 1; each is harmless when the block is empty.
    void releaseStrings();
    void releaseMacros();
    void releaseHeader();

    // Rewrites block 1's header from the current macro count and stringBytes.
    void rewriteHeader();

    // Lays the slots of kind-3 and kind-6 records out as in a file, in record
    // order, and stores each text's offset in its record's value. A slot that
    // no longer fits stringBytes (or the area) is skipped. The area must be
    // zeroed by the caller; bytes no text covers are left alone. Returns the
    // bytes used.
    std::uint32_t refreshStringOffsets(std::span<std::uint8_t> stringArea);

private:
    static bool isValidAddress(int profile, int index);

    std::unique_ptr<ImageMainBlock> m_main;
    std::vector<MacroRecord> m_macros;
    std::vector<StringSlot> m_slots; // kRecordCount entries, allocated once
    std::uint32_t m_stringBytes = 0;
};

// The default block 1: 0 macros, 0 string bytes, and zero records except the
// G-key records of area 0, which carry their codes.
std::unique_ptr<ImageMainBlock> makeDefaultMainBlock();

// The G-key code of record 256-273, 0 for every other index.
std::uint16_t gkeyCodeOfRecord(int index);

} // namespace tesmarin::model
