/*
 * Converts the profile image between its little-endian byte form and in-memory structs, and holds
 * that in-memory state. ImageHeader, MacroRecord and ImageMainBlock each read and write fixed-size
 * spans at named offsets, copying whole arrays when the host layout already equals the file
 * layout. ProfileImage owns the main block (header, device block, key assignment table), one
 * StringSlot per record and the macro list. m_stringBytes tracks the summed slot sizes, so
 * rewriteHeader can record the macro count, string bytes and total size with a fresh checksum.
 * refreshStringOffsets lays the slot texts out in a string area and stores each text's offset in
 * its record.
 */
#include "model/profileimage.h"

#include "model/textformat.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

namespace tesmarin::model {

namespace {

// On a little-endian host an array of key assignments, macro events or name
// units is, byte for byte, its little-endian form: the large arrays of a file
// are then copied whole instead of value by value. Other hosts convert each
// value.
constexpr bool kHostIsLittleEndian = std::endian::native == std::endian::little;

// True when T in memory already is its file bytes: the host is little-endian, T copies with
// memcpy, and T has no padding bytes of undefined content.
template <typename T> constexpr bool isItsOwnBytes()
{
    return kHostIsLittleEndian && std::is_trivially_copyable_v<T> &&
           std::has_unique_object_representations_v<T>;
}

// These checks tie each struct member to its file offset, so the whole-array memcpy paths read the
// right fields. A reordered or padded member stops the build.
static_assert(sizeof(KeyAssignment) == KeyAssignment::kSize &&
              offsetof(KeyAssignment, kind) == KeyAssignment::kKindOffset &&
              offsetof(KeyAssignment, gkeyCode) == KeyAssignment::kGKeyCodeOffset &&
              offsetof(KeyAssignment, value) == KeyAssignment::kValueOffset &&
              offsetof(KeyAssignment, reserved) == KeyAssignment::kReservedOffset);
static_assert(sizeof(MacroEvent) == MacroEvent::kSize &&
              offsetof(MacroEvent, delayMs) == MacroEvent::kDelayOffset &&
              offsetof(MacroEvent, key) == MacroEvent::kKeyOffset &&
              offsetof(MacroEvent, direction) == MacroEvent::kDirectionOffset);
// Objects of a type without padding are equal exactly when their bytes are:
// one comparison of a macro record or block 1 instead of one per field.
template <typename T> bool sameBytes(const T& a, const T& b)
{
    static_assert(std::is_trivially_copyable_v<T> && std::has_unique_object_representations_v<T>);
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// On a little-endian host the fast paths must be taken. A layout that gains padding fails here, so
// it cannot quietly fall back to the per-value loops.
static_assert(!kHostIsLittleEndian ||
              (isItsOwnBytes<KeyAssignment>() && isItsOwnBytes<MacroEvent>() && isItsOwnBytes<char16_t>()));

} // namespace

ImageHeader ImageHeader::read(std::span<const std::uint8_t, kSize> bytes)
{
    const std::uint8_t* p = bytes.data();
    ImageHeader h;
    h.magic = loadLe16(p + kMagicOffset);
    h.headerSize = loadLe16(p + kHeaderSizeOffset);
    h.formatMajor = loadLe16(p + kFormatMajorOffset);
    h.formatMinor = loadLe16(p + kFormatMinorOffset);
    h.totalSize = loadLe32(p + kTotalSizeOffset);
    h.recordCount = loadLe16(p + kRecordCountOffset);
    h.macroCount = loadLe16(p + kMacroCountOffset);
    h.stringBytes = loadLe32(p + kStringBytesOffset);
    std::copy_n(p + kReservedOffset, kReservedSize, h.reserved.begin());
    h.headerFlag = p[kHeaderFlagOffset];
    h.headerSum = p[kHeaderSumOffset];
    return h;
}

void ImageHeader::write(std::span<std::uint8_t, kSize> bytes) const
{
    std::uint8_t* p = bytes.data();
    storeLe16(p + kMagicOffset, magic);
    storeLe16(p + kHeaderSizeOffset, headerSize);
    storeLe16(p + kFormatMajorOffset, formatMajor);
    storeLe16(p + kFormatMinorOffset, formatMinor);
    storeLe32(p + kTotalSizeOffset, totalSize);
    storeLe16(p + kRecordCountOffset, recordCount);
    storeLe16(p + kMacroCountOffset, macroCount);
    storeLe32(p + kStringBytesOffset, stringBytes);
    std::copy(reserved.begin(), reserved.end(), p + kReservedOffset);
    p[kHeaderFlagOffset] = headerFlag;
    p[kHeaderSumOffset] = headerSum;
}

// Sum modulo 256 of the bytes before the checksum byte. The checksum byte and anything after it
// are not counted.
std::uint8_t ImageHeader::byteSum(std::span<const std::uint8_t, kSize> bytes)
{
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < kHeaderSumOffset; ++i)
        sum = std::uint8_t(sum + bytes[i]);
    return sum;
}

// Serialises into a scratch buffer, so the sum covers exactly the bytes write produces, reserved
// bytes included.
std::uint8_t ImageHeader::computeSum() const
{
    std::array<std::uint8_t, kSize> bytes{};
    write(bytes);
    return byteSum(bytes);
}

// headerSum is assigned last, after every field it may cover has its new value. Otherwise the
// stored sum would describe the old header.
void ImageHeader::rewrite(std::uint16_t macros, std::uint32_t strings)
{
    macroCount = macros;
    stringBytes = strings;
    totalSize = std::uint32_t(expectedTotalSize(macros, strings));
    headerFlag = 0;
    headerSum = computeSum();
}

MacroRecord MacroRecord::read(std::span<const std::uint8_t, kSize> bytes)
{
    MacroRecord m;
    m.load(bytes);
    return m;
}

MacroRecord MacroRecord::readChecked(std::span<const std::uint8_t> bytes)
{
    MacroRecord m;
    m.loadChecked(bytes);
    return m;
}

void MacroRecord::load(std::span<const std::uint8_t, kSize> bytes)
{
    const std::uint8_t* p = bytes.data();
    if constexpr (isItsOwnBytes<decltype(nameUnits)>()) {
        std::memcpy(nameUnits.data(), p + kNameOffset, sizeof nameUnits);
    } else {
        for (std::size_t i = 0; i < kNameUnits; ++i)
            nameUnits[i] = char16_t(loadLe16(p + kNameOffset + 2 * i));
    }
    repeatCount = p[kRepeatCountOffset];
    reserved1 = p[kReserved1Offset];
    isNew = loadLe16(p + kIsNewOffset);
    reserved2 = loadLe16(p + kReserved2Offset);
    macroId = loadLe16(p + kMacroIdOffset);
    eventCount = loadLe16(p + kEventCountOffset);
    reserved3 = loadLe16(p + kReserved3Offset);
    if constexpr (isItsOwnBytes<decltype(events)>()) {
        std::memcpy(events.data(), p + kEventsOffset, sizeof events);
    } else {
        for (std::size_t i = 0; i < kMaxMacroEventCount; ++i)
            events[i] = MacroEvent::read(
                bytes.subspan(kEventsOffset + i * MacroEvent::kSize).first<MacroEvent::kSize>());
    }
}

// Shorter input is zero-padded to kSize and longer input uses its first kSize bytes. Afterwards
// eventCount is capped at the event array length and the unit at kMaxNameLength is zeroed, so
// bytes from outside cannot push either past its array.
void MacroRecord::loadChecked(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() >= kSize) {
        load(bytes.first<kSize>());
    } else {
        std::array<std::uint8_t, kSize> padded{};
        std::copy(bytes.begin(), bytes.end(), padded.begin());
        load(padded);
    }
    eventCount = std::uint16_t(std::min<std::size_t>(eventCount, kMaxMacroEventCount));
    nameUnits[kMaxNameLength] = 0;
}

void MacroRecord::write(std::span<std::uint8_t, kSize> bytes) const
{
    std::uint8_t* p = bytes.data();
    if constexpr (isItsOwnBytes<decltype(nameUnits)>()) {
        std::memcpy(p + kNameOffset, nameUnits.data(), sizeof nameUnits);
    } else {
        for (std::size_t i = 0; i < kNameUnits; ++i)
            storeLe16(p + kNameOffset + 2 * i, nameUnits[i]);
    }
    p[kRepeatCountOffset] = repeatCount;
    p[kReserved1Offset] = reserved1;
    storeLe16(p + kIsNewOffset, isNew);
    storeLe16(p + kReserved2Offset, reserved2);
    storeLe16(p + kMacroIdOffset, macroId);
    storeLe16(p + kEventCountOffset, eventCount);
    storeLe16(p + kReserved3Offset, reserved3);
    if constexpr (isItsOwnBytes<decltype(events)>()) {
        std::memcpy(p + kEventsOffset, events.data(), sizeof events);
    } else {
        for (std::size_t i = 0; i < kMaxMacroEventCount; ++i)
            events[i].write(bytes.subspan(kEventsOffset + i * MacroEvent::kSize).first<MacroEvent::kSize>());
    }
}

// Compares every byte, reserved fields and events past eventCount included. Two records with the
// same used events but different leftover bytes compare unequal.
bool operator==(const MacroRecord& a, const MacroRecord& b)
{
    return sameBytes(a, b);
}

std::u16string MacroRecord::name() const
{
    return std::u16string(nameView());
}

// Stops at the first zero unit, or after kMaxNameLength units when there is none.
std::u16string_view MacroRecord::nameView() const
{
    const auto end = std::find(nameUnits.begin(), nameUnits.begin() + kMaxNameLength, u'\0');
    return {nameUnits.data(), std::size_t(end - nameUnits.begin())};
}

void MacroRecord::setName(std::u16string_view name)
{
    // Cut where a terminator would be, and to whole characters.
    name = leadingUnits(name.substr(0, name.find(u'\0')), kMaxNameLength);
    nameUnits = {}; // one clear of the field, not a loop per unit
    // The field was zeroed just before, so the units after the name end it for nameView.
    std::copy(name.begin(), name.end(), nameUnits.begin());
}

std::span<const MacroEvent> MacroRecord::usedEvents() const
{
    // The cap is applied again here because load alone leaves eventCount as read.
    return std::span(events).first(std::min<std::size_t>(eventCount, kMaxMacroEventCount));
}

void ImageMainBlock::read(std::span<const std::uint8_t, kSize> bytes)
{
    // The layout is read in order: header, then the device block copied raw, then the assignment
    // table.
    header = ImageHeader::read(bytes.subspan<kHeaderOffset, ImageHeader::kSize>());
    std::copy_n(bytes.data() + kDeviceBlockOffset, ImageDeviceBlock::kSize, deviceBlock.bytes.begin());
    if constexpr (isItsOwnBytes<decltype(records)>()) {
        std::memcpy(records.data(), bytes.data() + kRecordTableOffset, sizeof records);
    } else {
        for (std::size_t i = 0; i < records.size(); ++i)
            records[i] = KeyAssignment::read(
                bytes.subspan(kRecordTableOffset + i * KeyAssignment::kSize).first<KeyAssignment::kSize>());
    }
}

bool operator==(const ImageMainBlock& a, const ImageMainBlock& b)
{
    return sameBytes(a, b);
}

void ImageMainBlock::write(std::span<std::uint8_t, kSize> bytes) const
{
    header.write(bytes.subspan<kHeaderOffset, ImageHeader::kSize>());
    std::copy(deviceBlock.bytes.begin(), deviceBlock.bytes.end(), bytes.data() + kDeviceBlockOffset);
    if constexpr (isItsOwnBytes<decltype(records)>()) {
        std::memcpy(bytes.data() + kRecordTableOffset, records.data(), sizeof records);
    } else {
        for (std::size_t i = 0; i < records.size(); ++i)
            records[i].write(
                bytes.subspan(kRecordTableOffset + i * KeyAssignment::kSize).first<KeyAssignment::kSize>());
    }
}

void StringSlot::setText(std::u16string_view text)
{
    // The text is cut at its first zero unit. The size counts two bytes per unit plus a two-byte
    // terminator, so "abc" gives 8 and every size is even.
    text = text.substr(0, text.find(u'\0'));
    m_text.assign(text);
    m_size = std::uint32_t(text.size() * 2 + 2);
}

void StringSlot::clear()
{
    // An empty slot is left untouched; otherwise the string's storage is released, not just
    // emptied.
    if (m_size == 0)
        return;
    m_text = std::u16string();
    m_size = 0;
}

std::uint16_t gkeyCodeOfRecord(int index)
{
    // Bank A covers indices from kGKeyBankAFirstRecord up to bank B's first index, and bank B
    // covers kGKeyCount indices from there. Other indices get 0. For example, index
    // kGKeyBankAFirstRecord + 2 gives kGKeyCodeBankA + 2.
    if (index >= kGKeyBankAFirstRecord && index < kGKeyBankBFirstRecord)
        return std::uint16_t(kGKeyCodeBankA + (index - kGKeyBankAFirstRecord));
    if (index >= kGKeyBankBFirstRecord && index < kGKeyBankBFirstRecord + kGKeyCount)
        return std::uint16_t(kGKeyCodeBankB + (index - kGKeyBankBFirstRecord));
    return 0;
}

std::unique_ptr<ImageMainBlock> makeDefaultMainBlock()
{
    // The assignments start zeroed and the header describes no macros and no strings. Each G-key
    // record index is stamped with its code.
    auto block = std::make_unique<ImageMainBlock>();
    block->header.rewrite(0, 0);
    for (int i = kGKeyBankAFirstRecord; i < kGKeyBankBFirstRecord + kGKeyCount; ++i)
        block->records[std::size_t(i)].gkeyCode = gkeyCodeOfRecord(i);
    return block;
}

ProfileImage::ProfileImage() : m_slots(kRecordCount) {}

int ProfileImage::createDefaultImage()
{
    // Returns 1 on success and 0 when allocation fails; on failure m_main keeps its previous
    // block.
    try {
        m_main = makeDefaultMainBlock();
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

void ProfileImage::clearArea(int area)
{
    if (!m_main || area < 0 || area >= kProfileAreaCount)
        return;
    // Codes are stamped by index within the area, so each cleared area gets the same G-key codes
    // at the same positions.
    for (int i = 0; i < kRecordsPerArea; ++i) {
        KeyAssignment& record = m_main->records[std::size_t(area) * kRecordsPerArea + std::size_t(i)];
        record = KeyAssignment{};
        record.gkeyCode = gkeyCodeOfRecord(i);
    }
}

bool ProfileImage::isValidAddress(int profile, int index)
{
    return profile >= 0 && profile < kProfileAreaCount && index >= 0 && index < kRecordsPerArea;
}

KeyAssignment* ProfileImage::recordAt(int profile, int index)
{
    // Null without a main block or for an address outside the areas. Records are stored area after
    // area, kRecordsPerArea each.
    if (!m_main || !isValidAddress(profile, index))
        return nullptr;
    return &m_main->records[std::size_t(profile) * kRecordsPerArea + std::size_t(index)];
}

const KeyAssignment* ProfileImage::recordAt(int profile, int index) const
{
    // Forwards to the non-const overload, which changes nothing; the pointer handed back is const
    // again.
    return const_cast<ProfileImage*>(this)->recordAt(profile, index);
}

StringSlot* ProfileImage::slotAt(int profile, int index)
{
    // Unlike recordAt, this needs no main block, because the slots exist from construction on.
    if (!isValidAddress(profile, index))
        return nullptr;
    return &m_slots[std::size_t(profile) * kRecordsPerArea + std::size_t(index)];
}

const StringSlot* ProfileImage::slotAt(int profile, int index) const
{
    return const_cast<ProfileImage*>(this)->slotAt(profile, index);
}

void ProfileImage::setMacros(std::vector<MacroRecord> macros)
{
    // Macros past kMaxMacroCount are dropped from the end.
    if (macros.size() > kMaxMacroCount)
        macros.resize(kMaxMacroCount);
    m_macros = std::move(macros);
}

std::span<MacroRecord> ProfileImage::macrosToOverwrite(std::size_t count)
{
    // Sizes the list to count, capped, for the caller to fill. Kept elements keep their old
    // content and added ones are default-constructed, so the caller must write every returned
    // record.
    count = std::min(count, kMaxMacroCount);
    // A list that must grow is dropped first: its content need not move.
    if (count > m_macros.capacity())
        m_macros = std::vector<MacroRecord>();
    m_macros.resize(count);
    return m_macros;
}

int ProfileImage::macroIndexOfId(std::uint16_t id) const
{
    const auto it = std::find_if(m_macros.begin(), m_macros.end(),
                                 [id](const MacroRecord& m) { return m.macroId == id; });
    // An id not in the list yields 0, the same value as the first macro's position.
    return it == m_macros.end() ? 0 : int(it - m_macros.begin());
}

std::uint16_t ProfileImage::macroIdAt(int position) const
{
    if (position < 0 || position >= int(m_macros.size()))
        return 0;
    return m_macros[std::size_t(position)].macroId;
}

void ProfileImage::setSlotText(int profile, int index, std::u16string_view text)
{
    StringSlot* slot = slotAt(profile, index);
    if (!slot)
        return;
    // Releasing first takes the old size off m_stringBytes before the new size is added, so the
    // total stays the sum of all slot sizes.
    releaseSlot(profile, index);
    slot->setText(text);
    m_stringBytes += slot->size();
}

void ProfileImage::releaseSlot(int profile, int index)
{
    StringSlot* slot = slotAt(profile, index);
    if (!slot)
        return;
    // The subtraction is clamped so that the unsigned total cannot wrap below zero.
    m_stringBytes -= std::min(m_stringBytes, slot->size());
    slot->clear();
}

void ProfileImage::releaseStrings()
{
    for (StringSlot& slot : m_slots)
        slot.clear();
    m_stringBytes = 0;
}

void ProfileImage::releaseMacros()
{
    m_macros = std::vector<MacroRecord>();
}

void ProfileImage::releaseHeader()
{
    m_main.reset();
}

void ProfileImage::rewriteHeader()
{
    // Reads macroCount and m_stringBytes as they are now, so call it after the changes it must
    // reflect. Without a main block it does nothing.
    if (m_main)
        m_main->header.rewrite(macroCount(), m_stringBytes);
}

// Walks the records in order. Each non-empty slot whose record kind carries text is written as
// little-endian UTF-16 with a zero terminator, and its byte offset goes into record.value. A slot
// that would pass min(m_stringBytes, area size) is skipped, though a later, smaller one may still
// fit. Returns the bytes used: sizes 8 and 6 give offsets 0 and 8 and a result of 14.
std::uint32_t ProfileImage::refreshStringOffsets(std::span<std::uint8_t> stringArea)
{
    if (!m_main)
        return 0;
    const std::uint64_t limit = std::min<std::uint64_t>(m_stringBytes, stringArea.size());
    std::uint64_t offset = 0;
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        const StringSlot& slot = m_slots[i];
        KeyAssignment& record = m_main->records[i];
        if (slot.isEmpty() || offset + slot.size() > limit || !carriesText(record.kind))
            continue;
        // Slot sizes are even, so every text starts at an even offset.
        std::uint8_t* out = stringArea.data() + (offset & ~std::uint64_t(1));
        for (char16_t unit : slot.text()) {
            storeLe16(out, unit);
            out += 2;
        }
        storeLe16(out, 0);
        // For kinds that carry text, value holds the text's byte offset in the string area.
        record.value = std::uint32_t(offset);
        offset += slot.size();
    }
    return std::uint32_t(offset);
}

} // namespace tesmarin::model
