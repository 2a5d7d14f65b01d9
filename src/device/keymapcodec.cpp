#include "device/keymapcodec.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace tesmarin::device {

using model::AssignmentKind;
using model::DeviceCodeClass;
using model::KeyAssignment;
using model::KeyId;
using model::MacroRecord;

namespace {

constexpr std::uint32_t kNoKeyValue = 0xFFFF; // a Key record's value above this names no key

std::uint16_t usedEventCount(const MacroRecord& macro)
{
    return std::min<std::uint16_t>(macro.eventCount, model::kMaxMacroEventCount);
}

std::size_t nameLength(const MacroRecord& macro)
{
    return macro.nameView().size();
}

// The 0-based position of the macro with `id` in the snapshot's list, 0 also
// when there is none (as the edit image's macroIndexOfId answers).
std::uint8_t macroPositionOf(std::span<const MacroRecord> macros, std::uint32_t id)
{
    for (std::size_t i = 0; i < macros.size(); ++i) {
        if (macros[i].macroId == id)
            return std::uint8_t(i);
    }
    return 0;
}

WireKey wireKeyOfKey(std::uint32_t value)
{
    const KeyId key = value > kNoKeyValue ? model::NoKey : KeyId(value);
    if (const model::ModifierMask mask = model::modifierMaskOf(key))
        return {WireKey::kKey, WireKey::kModifier, mask};
    const model::DeviceCode code = model::deviceCodeOf(key);
    return {WireKey::kKey, WireKey::kOrdinary,
            code.codeClass == DeviceCodeClass::Keyboard ? std::uint8_t(code.value) : std::uint8_t(0)};
}

// The entry of one record; none when the record keeps the slot's default.
std::optional<WireKey> encodeRecord(const KeyAssignment& record, std::span<const MacroRecord> macros)
{
    switch (record.kind) {
    case AssignmentKind::Disabled:
    case AssignmentKind::TextBlock:
        return WireKey{};
    case AssignmentKind::Key:
        return wireKeyOfKey(record.value);
    case AssignmentKind::PlayMacro:
        return WireKey{WireKey::kSpecial, WireKey::kPlayMacro, macroPositionOf(macros, record.value)};
    case AssignmentKind::StopMacro:
        return WireKey{WireKey::kSpecial, WireKey::kStopMacro, 0};
    case AssignmentKind::Media: {
        if (record.value >= model::MediaCount)
            return std::nullopt;
        const model::ConsumerUsage usage = model::mediaUsage(record.value);
        return WireKey{WireKey::kConsumer, std::uint8_t(usage), std::uint8_t(usage >> 8)};
    }
    case AssignmentKind::Function:
        return WireKey{WireKey::kSpecial, WireKey::kFunction, std::uint8_t(record.value)};
    case AssignmentKind::Default:
    case AssignmentKind::LaunchProgram:
    default:
        return std::nullopt;
    }
}

// The record a keyboard entry decodes to; `record` arrives Disabled.
void decodeEntry(WireKey entry, KeyAssignment& record)
{
    const std::uint16_t usage = std::uint16_t(entry.b1 | (entry.b2 << 8));
    switch (entry.type) {
    case WireKey::kSpecial:
        if (entry.b1 == WireKey::kPlayMacro) {
            record.kind = AssignmentKind::PlayMacro;
            record.value = std::uint32_t(entry.b2) + 1;
        } else if (entry.b1 == WireKey::kStopMacro) {
            record.kind = AssignmentKind::StopMacro;
        } else if (entry.b1 == WireKey::kFunction) {
            record.kind = AssignmentKind::Function;
            record.value = entry.b2;
        }
        break;
    case WireKey::kConsumer:
        for (std::size_t i = 0; i < model::MediaCount; ++i) {
            if (model::mediaUsage(i) == usage) {
                record.kind = AssignmentKind::Media;
                record.value = std::uint32_t(i);
                break;
            }
        }
        break;
    case WireKey::kKey:
        if (entry.b1 == WireKey::kOrdinary) {
            if (const KeyId key = model::keyIdOfDeviceCode(DeviceCodeClass::Keyboard, entry.b2)) {
                record.kind = AssignmentKind::Key;
                record.value = key;
            }
        } else if (entry.b1 == WireKey::kModifier) {
            record.kind = AssignmentKind::Key;
            record.value = model::keyIdOfModifierMask(entry.b2);
        }
        break;
    default:
        break;
    }
}

// The event's type and code bytes for a recorded key.
std::array<std::uint8_t, 3> eventCodeOf(KeyId key)
{
    const model::DeviceCode code = model::deviceCodeOf(key);
    switch (code.codeClass) {
    case DeviceCodeClass::Keyboard:
        if (const model::ModifierMask mask = model::modifierMaskOf(key))
            return {MacroArea::kEventKey, WireKey::kModifier, mask};
        return {MacroArea::kEventKey, WireKey::kOrdinary, std::uint8_t(code.value)};
    case DeviceCodeClass::System:
        return {MacroArea::kEventSystem, std::uint8_t(code.value), std::uint8_t(code.value >> 8)};
    default:
        return {MacroArea::kEventNone, 0, 0};
    }
}

void put16(std::vector<std::uint8_t>& out, std::size_t offset, std::uint16_t value)
{
    model::storeLe16(out.data() + offset, value);
}

// UTF-8 to UTF-16; a malformed sequence gives U+FFFD.
std::u16string utf16Of(std::string_view utf8)
{
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
        char32_t cp = length == 1   ? lead
                      : length == 2 ? lead & 0x1F
                      : length == 3 ? lead & 0x0F
                                    : lead & 0x07;
        bool ok = length != 0 && i + length <= utf8.size();
        for (std::size_t k = 1; ok && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(utf8[i + k]);
            ok = (next & 0xC0) == 0x80;
            cp = (cp << 6) | (next & 0x3F);
        }
        if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(u'\uFFFD');
            i += 1;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
        i += length;
    }
    return out;
}

} // namespace

KeyId keyIdOfWireKey(WireKey key)
{
    const std::uint16_t usage = std::uint16_t(key.b1 | (key.b2 << 8));
    switch (key.type) {
    case WireKey::kKey:
        if (key.b1 == WireKey::kOrdinary)
            return model::keyIdOfDeviceCode(DeviceCodeClass::Keyboard, key.b2);
        return model::keyIdOfModifierMask(key.b2);
    case WireKey::kConsumer:
        return model::keyIdOfDeviceCode(DeviceCodeClass::Consumer, usage);
    case WireKey::kSystem:
        return model::keyIdOfDeviceCode(DeviceCodeClass::System, usage);
    default:
        return model::NoKey;
    }
}

MacroAreaSizes macroAreaSizes(std::span<const MacroRecord> macros)
{
    MacroAreaSizes sizes;
    sizes.withoutNames = MacroArea::kHeaderSize + MacroArea::kOffsetSize * macros.size();
    std::size_t names = 0;
    for (const MacroRecord& macro : macros) {
        sizes.withoutNames += MacroArea::kBlockHeaderSize + MacroArea::kEventSize * usedEventCount(macro);
        names += 2 * nameLength(macro);
    }
    sizes.withNames = sizes.withoutNames + names;
    return sizes;
}

KeyMap encodeKeyMap(const model::ApplySnapshot& snapshot, int area, const KeyMap& defaults)
{
    KeyMap map = defaults;
    for (std::size_t slot = 0; slot < kKeyMapSlots; ++slot) {
        const KeyId key = keyIdOfWireKey(WireKey::at(defaults, slot));
        if (key == model::NoKey)
            continue;
        const KeyAssignment* record = snapshot.recordAt(area, int(model::rowOf(key)));
        if (!record)
            continue;
        if (const std::optional<WireKey> entry = encodeRecord(*record, snapshot.macros))
            entry->storeAt(map, slot);
    }
    return map;
}

void decodeKeyMap(const KeyMap& keyboard, const KeyMap& defaults, model::ProfileImage& image, int area)
{
    image.clearArea(area);
    for (std::size_t slot = 0; slot < kKeyMapSlots; ++slot) {
        const WireKey entry = WireKey::at(keyboard, slot);
        const WireKey original = WireKey::at(defaults, slot);
        if (entry == original)
            continue;
        const KeyId key = keyIdOfWireKey(original);
        if (key == model::NoKey)
            continue;
        KeyAssignment* record = image.recordAt(area, int(model::rowOf(key)));
        if (!record)
            continue;
        record->kind = AssignmentKind::Disabled;
        record->value = 0;
        decodeEntry(entry, *record);
    }
}

namespace {

// What decodeKeyMap makes of the slot at record `index` when it holds the
// record's encoding.
KeyAssignment decodedEncoding(const KeyAssignment& record, int index, WireKey original)
{
    KeyAssignment decoded;
    decoded.gkeyCode = model::gkeyCodeOfRecord(index);
    const std::optional<WireKey> entry = encodeRecord(record, {});
    if (entry && *entry != original) {
        decoded.kind = AssignmentKind::Disabled;
        decodeEntry(*entry, decoded);
    }
    return decoded;
}

// The number a downloaded macro list gives the macro `id` of `macros`: its
// position + 1; `id` itself when the list has no such macro.
std::uint32_t downloadedMacroNumber(std::span<const MacroRecord> macros, std::uint32_t id)
{
    for (std::size_t i = 0; i < macros.size(); ++i)
        if (macros[i].macroId == id)
            return std::uint32_t(i + 1);
    return id;
}

} // namespace

void carryOverUnheldRecords(const model::ProfileImage& keeper, model::ProfileImage& downloaded,
                            const KeyMap& defaults)
{
    // The slot holding each record of an on-board profile, if any.
    std::array<std::optional<WireKey>, model::kRecordsPerArea> slotEntry{};
    for (std::size_t slot = 0; slot < kKeyMapSlots; ++slot) {
        const WireKey original = WireKey::at(defaults, slot);
        const KeyId key = keyIdOfWireKey(original);
        const std::size_t row = key == model::NoKey ? slotEntry.size() : model::rowOf(key);
        if (row < slotEntry.size())
            slotEntry[row] = original;
    }
    for (int area = 0; area < model::kProfileAreaCount; ++area) {
        for (int index = 0; index < model::kRecordsPerArea; ++index) {
            const KeyAssignment* kept = keeper.recordAt(area, index);
            KeyAssignment* record = downloaded.recordAt(area, index);
            if (!kept || !record)
                continue;
            const std::optional<WireKey> original =
                area < kProfileCount ? slotEntry[std::size_t(index)] : std::nullopt;
            if (original &&
                (!model::carriesText(kept->kind) || *record != decodedEncoding(*kept, index, *original)))
                continue;
            *record = *kept;
            if (kept->kind == AssignmentKind::PlayMacro)
                record->value = downloadedMacroNumber(keeper.macros(), kept->value);
            const model::StringSlot* text = keeper.slotAt(area, index);
            if (model::carriesText(kept->kind) && text && !text->isEmpty())
                downloaded.setSlotText(area, index, text->text());
            else
                downloaded.releaseSlot(area, index);
        }
    }
}

std::vector<std::uint8_t> encodeMacroArea(std::span<const MacroRecord> macros, MacroNames names,
                                          std::size_t size)
{
    const MacroAreaSizes sizes = macroAreaSizes(macros);
    const std::size_t needed = names == MacroNames::Included ? sizes.withNames : sizes.withoutNames;
    std::vector<std::uint8_t> out(std::max(size, needed), 0);
    put16(out, MacroArea::kMagicOffset, MacroArea::kMagic);
    put16(out, MacroArea::kSizeOffset, std::uint16_t(out.size()));
    put16(out, MacroArea::kCountOffset, std::uint16_t(macros.size()));
    put16(out, MacroArea::kNamesIncludedOffset, names == MacroNames::Included ? 1 : 0);

    std::size_t block = MacroArea::kHeaderSize + MacroArea::kOffsetSize * macros.size();
    for (std::size_t i = 0; i < macros.size(); ++i) {
        const MacroRecord& macro = macros[i];
        const std::uint16_t events = usedEventCount(macro);
        const std::u16string_view name =
            names == MacroNames::Included ? macro.nameView() : std::u16string_view();
        put16(out, MacroArea::kHeaderSize + MacroArea::kOffsetSize * i, std::uint16_t(block));
        put16(out, block, events);
        out[block + 2] = macro.repeatCount;
        out[block + 3] = std::uint8_t(name.size());
        std::size_t at = block + MacroArea::kBlockHeaderSize;
        for (const model::MacroEvent& event : macro.usedEvents().first(events)) {
            const std::array<std::uint8_t, 3> code = eventCodeOf(event.key);
            // A pause longer than the field holds is kept as the longest one,
            // never wrapped round to a short one.
            std::uint16_t word = std::uint16_t(
                std::min<std::uint32_t>(event.delayMs / MacroArea::kDelayUnitMs, MacroArea::kDelayMask));
            word |= std::uint16_t(code[0] << MacroArea::kTypeShift);
            if (event.direction == model::KeyDirection::Down)
                word |= MacroArea::kKeyDownBit;
            put16(out, at, word);
            out[at + 2] = code[1];
            out[at + 3] = code[2];
            at += MacroArea::kEventSize;
        }
        for (char16_t unit : name) {
            put16(out, at, std::uint16_t(unit));
            at += 2;
        }
        block = at;
    }
    return out;
}

namespace {

std::size_t macroCountOf(std::span<const std::uint8_t> area)
{
    return std::min<std::size_t>(model::readLe16(area, MacroArea::kCountOffset), model::kMaxMacroCount);
}

// Macro i of the area into `macro`, every field replaced (events past the
// kept ones zero), so that one record can take macro after macro.
void decodeMacro(std::span<const std::uint8_t> area, std::size_t i, std::u16string_view newPrefix,
                 MacroRecord& macro)
{
    macro.repeatCount = 0;
    macro.reserved1 = 0;
    macro.isNew = 0;
    macro.reserved2 = 0;
    macro.macroId = std::uint16_t(i + 1);
    macro.reserved3 = 0;
    const std::size_t entry = MacroArea::kHeaderSize + MacroArea::kOffsetSize * i;
    const std::size_t block = model::readLe16(area, entry);
    std::size_t nameUnits = 0;
    std::size_t nameAt = 0;
    std::size_t kept = 0;
    const bool present = entry + MacroArea::kOffsetSize <= area.size() && block >= MacroArea::kHeaderSize &&
                         block + MacroArea::kBlockHeaderSize <= area.size();
    if (present) {
        const std::size_t stored = model::readLe16(area, block);
        macro.repeatCount = area[block + 2];
        nameUnits = area[block + 3];
        const std::size_t first = block + MacroArea::kBlockHeaderSize;
        const std::size_t room = (area.size() - first) / MacroArea::kEventSize;
        kept = std::min({stored, room, model::kMaxMacroEventCount});
        // The kept events lie inside the area (kept <= room).
        const std::uint8_t* in = area.data() + first;
        for (std::size_t e = 0; e < kept; ++e, in += MacroArea::kEventSize) {
            const std::uint16_t word = model::loadLe16(in);
            const WireKey code{std::uint8_t((word >> MacroArea::kTypeShift) & MacroArea::kTypeMask), in[2],
                               in[3]};
            macro.events[e] = {
                std::uint32_t(word & MacroArea::kDelayMask) * MacroArea::kDelayUnitMs, keyIdOfWireKey(code),
                (word & MacroArea::kKeyDownBit) ? model::KeyDirection::Down : model::KeyDirection::Up};
        }
        nameAt = first + stored * MacroArea::kEventSize;
    }
    macro.eventCount = std::uint16_t(kept);
    // All bytes zero is an empty event; one call clears them, not a loop per event.
    std::memset(static_cast<void*>(macro.events.data() + kept), 0,
                (model::kMaxMacroEventCount - kept) * sizeof(model::MacroEvent));
    // A stored name has at most 255 units, and setName keeps at most 249: a
    // buffer of 255 holds what counts of any name without an allocation.
    std::array<char16_t, 255> name;
    std::size_t length = 0;
    const auto append = [&name, &length](char16_t unit) {
        if (length < name.size())
            name[length++] = unit;
    };
    if (nameUnits != 0) {
        for (std::size_t u = 0; u < nameUnits && nameAt + 2 * u + 1 < area.size(); ++u)
            append(char16_t(model::readLe16(area, nameAt + 2 * u)));
    } else {
        for (const char16_t unit : newPrefix)
            append(unit);
        for (const char digit : std::to_string(i + 1))
            append(char16_t(digit));
    }
    macro.setName({name.data(), length});
}

} // namespace

std::size_t decodeMacroArea(std::span<const std::uint8_t> area, std::vector<MacroRecord>& macros,
                            std::u16string_view newPrefix)
{
    const std::size_t count = macroCountOf(area);
    // Every macro is overwritten whole: a list that must grow need not move
    // what it held.
    if (count > macros.capacity())
        macros.clear();
    macros.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        decodeMacro(area, i, newPrefix, macros[i]);
    return count;
}

int uploadSnapshot(const CodecContext& context, const model::ApplySnapshot& snapshot, UploadTargets targets)
{
    CommandSet& commands = context.commands;
    const std::size_t capacity = commands.macroCapacity();
    const MacroAreaSizes sizes = macroAreaSizes(snapshot.macros);
    if (sizes.withoutNames > capacity) {
        context.view.showMessage(kMacroTooLongKey);
        return 0;
    }
    const MacroNames names = sizes.withNames <= capacity ? MacroNames::Included : MacroNames::Excluded;

    auto sequence = commands.lockSequence();
    std::vector<int> profiles;
    if (targets == UploadTargets::AllProfiles) {
        profiles = {0, 1, 2};
    } else {
        const int active = commands.activeProfile();
        // Without a profile to write, the macro area is not sent either: the
        // key maps on the keyboard refer to its macros by position.
        if (active < 0 || active >= kProfileCount) {
            context.view.showMessage(kKeyboardWriteFailedKey);
            return 0;
        }
        profiles = {active};
    }

    std::vector<std::uint8_t> area;
    std::vector<KeyMap> maps;
    try {
        area = encodeMacroArea(snapshot.macros, names,
                               names == MacroNames::Included ? sizes.withNames : sizes.withoutNames);
        const KeyMap defaults = context.defaults.keyMap();
        for (int p : profiles)
            maps.push_back(encodeKeyMap(snapshot, p, defaults));
    } catch (const std::bad_alloc&) {
        return 0;
    }

    commands.beginSession();
    // The key maps name macros by their position in the area: after a failed
    // piece the rest is not sent, so a keyboard that stopped answering costs
    // one piece's retries, not every remaining block's.
    bool written = commands.writeMacroArea(area) == CommandOk;
    for (std::size_t i = 0; written && i < profiles.size(); ++i)
        written = commands.writeKeyMap(profiles[i], maps[i]) == CommandOk;
    commands.endSession();
    sequence.unlock();

    if (!written)
        context.view.showMessage(kKeyboardWriteFailedKey);
    else if (names == MacroNames::Excluded)
        context.view.showMessage(kProfileSpaceTightKey);
    return written ? 1 : 0;
}

namespace {

// downloadImageInto, which leaves `bytes` as it was or partly written when it
// returns 0.
int downloadOver(const CodecContext& context, std::vector<std::uint8_t>& bytes)
{
    CommandSet& commands = context.commands;
    auto sequence = commands.lockSequence();
    // Only a keyboard that does not answer stops the download. One whose
    // settings hold an impossible active profile (an erased block reads
    // 0xFF) still has key maps and macros to read, and they are what a backup
    // of such a keyboard is for.
    if (commands.activeProfile() < 0) {
        SettingsBlock settings{};
        if (commands.readSettings(settings) != CommandOk)
            return 0;
    }
    std::array<KeyMap, kProfileCount> maps{};
    for (int p = 0; p < kProfileCount; ++p) {
        if (commands.readKeyMap(p, maps[p]) != CommandOk)
            return 0;
    }
    std::vector<std::uint8_t> area(MacroArea::kHeaderSize);
    if (commands.readMacroArea(area) != CommandOk)
        return 0;
    if (model::readLe16(area, MacroArea::kMagicOffset) == MacroArea::kMagic) {
        // The whole area as its header announces it, but never more than the
        // keyboard says it holds (it would refuse the read), nor, while that
        // is unknown, more than any keyboard can hold.
        const std::size_t capacity = commands.macroCapacity();
        const std::size_t size = std::min<std::size_t>(model::readLe16(area, MacroArea::kSizeOffset),
                                                       capacity != 0 ? capacity : kLargestMacroCapacity);
        if (size > MacroArea::kHeaderSize) {
            area.assign(size, 0);
            if (commands.readMacroArea(area) != CommandOk)
                return 0;
        }
    } else {
        area.clear();
    }
    sequence.unlock();

    try {
        const std::size_t macroCount = area.empty() ? 0 : macroCountOf(area);
        model::ProfileImage image;
        if (!image.createDefaultImage())
            return 0;
        const KeyMap defaults = context.defaults.keyMap();
        for (int p = 0; p < kProfileCount; ++p)
            decodeKeyMap(maps[p], defaults, image, p);
        for (int i = 0; i < model::kRecordsPerArea; ++i)
            *image.recordAt(model::kProfileAreaCount - 1, i) = KeyAssignment{};
        model::ImageMainBlock& block = *image.mainBlock();
        block.header.rewrite(std::uint16_t(macroCount), 0);
        // Block 1 and every macro record are written whole below: a buffer
        // that held a larger image need not be cleared first.
        bytes.resize(model::expectedTotalSize(macroCount, 0));
        block.write(std::span(bytes).first<model::kMainBlockSize>());
        // Each macro goes straight into its place in the file: one record, not
        // a list of up to 100.
        const std::u16string newPrefix =
            macroCount != 0 ? utf16Of(context.view.text(kNewMacroPrefixKey)) : std::u16string();
        const auto macro = std::make_unique<MacroRecord>();
        for (std::size_t i = 0; i < macroCount; ++i) {
            decodeMacro(area, i, newPrefix, *macro);
            macro->write(std::span(bytes)
                             .subspan(model::kMainBlockSize + i * model::kMacroRecordSize)
                             .first<model::kMacroRecordSize>());
        }
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

} // namespace

std::optional<std::vector<std::uint8_t>> downloadImage(const CodecContext& context)
{
    std::vector<std::uint8_t> bytes;
    if (downloadImageInto(context, bytes) != 1)
        return std::nullopt;
    return bytes;
}

int downloadImageInto(const CodecContext& context, std::vector<std::uint8_t>& bytes)
{
    if (downloadOver(context, bytes) == 1)
        return 1;
    bytes.clear();
    return 0;
}

} // namespace tesmarin::device
