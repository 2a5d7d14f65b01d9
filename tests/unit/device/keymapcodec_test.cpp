/*
 * Tests the codecs that turn a profile's key assignments into the keyboard's key map and back, the
 * codec for the keyboard's macro area, and the upload and download paths that carry both through
 * an emulated keyboard. Key maps are encoded slot by slot over the built-in default map, so a
 * record left at Default, or one with no encoding, keeps the default entry, and a key held in two
 * slots is written to both. A macro area is a 16-byte header, a table of 16-bit offsets, then for
 * each macro an event count, repeat count, name length, 4-byte events and a UTF-16 name. Decoding
 * has to survive any count or offset a keyboard sends. The Upload fixture collapses the sent
 * commands into runs and reads the emulated memory back to check what arrived.
 */
#include "device/emulatedlink.h"
#include "device/keymapcodec.h"
#include "model/builders.h"
#include "model/endian.h"
#include "sync/recordingview.h"

#include <gtest/gtest.h>

using namespace tesmarin;
using namespace tesmarin::device;
using emulator::MemoryArea;
using model::AssignmentKind;
using model::KeyAssignment;
using model::KeyDirection;
using model::KeyId;
using model::MacroEvent;
using model::MacroRecord;
using testsupport::EmulatedLink;
using testsupport::makeMacro;
using testsupport::RecordingView;

namespace {

constexpr KeyId kLeftShift = 0x02A;
constexpr KeyId kMute = 0x120;
constexpr KeyId kMouseLeft = 0x171;
constexpr KeyId kPower = 0x15E;
constexpr KeyId kKeyA = 0x01E;
constexpr std::size_t kSlotA = 19;      // 02 02 04
constexpr std::size_t kSlotEquals = 54; // '=' also sits in slot 105

// Names a key by the slot the default map gives it, so tests need no key ids for most slots.
KeyId keyOfSlot(std::size_t slot)
{
    return keyIdOfWireKey(WireKey::at(builtInDefaultKeyMap(), slot));
}

model::ApplySnapshot defaultSnapshot()
{
    model::ApplySnapshot snapshot;
    snapshot.mainBlock = model::makeDefaultMainBlock();
    return snapshot;
}

// Records are stored area after area, kRecordsPerArea each, and within an area at the key's row,
// so area 1 starts at index kRecordsPerArea.
KeyAssignment& recordOf(model::ApplySnapshot& snapshot, int area, KeyId key)
{
    return snapshot.mainBlock->records[std::size_t(area * model::kRecordsPerArea) + model::rowOf(key)];
}

// Narrows each int to a byte, so expected areas can be written as plain literals.
std::vector<std::uint8_t> bytes(std::initializer_list<int> list)
{
    std::vector<std::uint8_t> out;
    for (int b : list)
        out.push_back(std::uint8_t(b));
    return out;
}

} // namespace

TEST(KeyMapCodec, WireKeysNameTheKeysOfTheDefaultMap)
{
    // A wire key is three bytes: a type, then two bytes whose meaning depends on the type. In type
    // 2 the second byte is 1 for a modifier and 2 for an ordinary key, and the third is the code.
    // Types 3 and 4 hold the media and system keys, and an all-zero entry or a bare type 5 entry
    // names no key.
    EXPECT_EQ(keyIdOfWireKey({2, 2, 0x04}), kKeyA);
    EXPECT_EQ(keyIdOfWireKey({2, 1, 0x02}), kLeftShift);
    EXPECT_EQ(keyIdOfWireKey({3, 0xE2, 0x00}), kMute);
    EXPECT_EQ(keyIdOfWireKey({4, 0x81, 0x00}), kPower);
    EXPECT_EQ(keyIdOfWireKey({5, 0, 0}), model::NoKey);
    EXPECT_EQ(keyIdOfWireKey({0, 0, 0}), model::NoKey);
    // The default map holds '=' in two slots, and both name the same key.
    EXPECT_EQ(keyOfSlot(kSlotEquals), keyOfSlot(105));
}

TEST(KeyMapCodec, EachRecordKindEncodesItsEntry)
{
    struct Case
    {
        const char* what;
        AssignmentKind kind;
        std::uint32_t value;
        WireKey expected;
    };
    // Cases that keep the default are compared against the entry the default map holds in slot 19.
    const WireKey original = WireKey::at(builtInDefaultKeyMap(), kSlotA);
    // LaunchProgram, media index 18 and the unknown kind 9 keep the default entry, while Disabled
    // and TextBlock clear it. Pointer and system keys, and values above 16 bits, have no keyboard
    // code and become 2 2 00. Mute assigned as a Key takes the keyboard code 0xCD, but as Media it
    // becomes type 3. A macro is sent by its 0-based index in snapshot.macros, so id 7, second
    // after 3, is sent as 1. An absent id, or one above 16 bits, is sent as 0.
    const Case cases[] = {
        {"default", AssignmentKind::Default, 0, original},
        {"launch program keeps the default", AssignmentKind::LaunchProgram, 0, original},
        {"disabled", AssignmentKind::Disabled, 0, {0, 0, 0}},
        {"text block", AssignmentKind::TextBlock, 0, {0, 0, 0}},
        {"modifier", AssignmentKind::Key, kLeftShift, {2, 1, 0x02}},
        {"ordinary key", AssignmentKind::Key, kKeyA, {2, 2, 0x04}},
        {"firmware media code", AssignmentKind::Key, kMute, {2, 2, 0xCD}},
        {"pointer key", AssignmentKind::Key, kMouseLeft, {2, 2, 0x00}},
        {"system key", AssignmentKind::Key, kPower, {2, 2, 0x00}},
        {"value above 16 bits is no key", AssignmentKind::Key, 0x10000 | kKeyA, {2, 2, 0x00}},
        {"macro at position 1", AssignmentKind::PlayMacro, 7, {5, 1, 1}},
        {"absent macro", AssignmentKind::PlayMacro, 9, {5, 1, 0}},
        {"macro id above 16 bits", AssignmentKind::PlayMacro, 0x10007, {5, 1, 0}},
        {"stop macro", AssignmentKind::StopMacro, 0, {5, 2, 0}},
        {"media mute", AssignmentKind::Media, 7, {3, 0xE2, 0x00}},
        {"media player", AssignmentKind::Media, 0, {3, 0x83, 0x01}},
        {"media index 18 has no encoding", AssignmentKind::Media, 18, original},
        {"function", AssignmentKind::Function, 10, {5, 5, 10}},
        {"kind 9 has no encoding", AssignmentKind(9), 0, original},
    };
    for (const Case& c : cases) {
        model::ApplySnapshot snapshot = defaultSnapshot();
        snapshot.macros = {makeMacro(3, u"a", {}), makeMacro(7, u"b", {})};
        // Only key A in area 1 is set. The checks below prove that slot 19 alone changed and that
        // area 0 still encodes as the default map.
        recordOf(snapshot, 1, kKeyA) = {c.kind, 0, c.value, {}};
        const KeyMap map = encodeKeyMap(snapshot, 1, builtInDefaultKeyMap());
        EXPECT_EQ(WireKey::at(map, kSlotA), c.expected) << c.what;
        // Putting the default entry back into slot 19 must give the default map exactly.
        KeyMap others = map;
        original.storeAt(others, kSlotA);
        EXPECT_EQ(others, builtInDefaultKeyMap()) << c.what << ": other slots changed";
        // Other areas are not looked at.
        EXPECT_EQ(encodeKeyMap(snapshot, 0, builtInDefaultKeyMap()), builtInDefaultKeyMap()) << c.what;
    }
}

TEST(KeyMapCodec, AKeyInTwoSlotsCarriesItsAssignmentInBoth)
{
    model::ApplySnapshot snapshot = defaultSnapshot();
    // The key of slot 54 also sits in slot 105, and because encoding walks every slot, both slots
    // carry the Function entry.
    recordOf(snapshot, 0, keyOfSlot(kSlotEquals)) = {AssignmentKind::Function, 0, 4, {}};
    const KeyMap map = encodeKeyMap(snapshot, 0, builtInDefaultKeyMap());
    EXPECT_EQ(WireKey::at(map, kSlotEquals), (WireKey{5, 5, 4}));
    EXPECT_EQ(WireKey::at(map, 105), (WireKey{5, 5, 4}));
}

TEST(KeyMapCodec, DecodingTheDefaultMapGivesADefaultArea)
{
    model::ProfileImage image;
    ASSERT_EQ(image.createDefaultImage(), 1);
    // One record is spoiled first, to show that decoding overwrites it rather than leaving it as
    // it was.
    image.recordAt(2, 5)->kind = AssignmentKind::Key;
    // Decoding the default map against itself finds no difference in any slot, so every record of
    // area 2 becomes what clearArea gives.
    decodeKeyMap(builtInDefaultKeyMap(), builtInDefaultKeyMap(), image, 2);
    model::ProfileImage expected;
    ASSERT_EQ(expected.createDefaultImage(), 1);
    expected.clearArea(2);
    for (int i = 0; i < model::kRecordsPerArea; ++i)
        EXPECT_EQ(*image.recordAt(2, i), *expected.recordAt(2, i)) << "record " << i;
    // A cleared area still carries these gkeyCode values in records 256 and 273.
    EXPECT_EQ(image.recordAt(2, 256)->gkeyCode, 0x0301);
    EXPECT_EQ(image.recordAt(2, 273)->gkeyCode, 0x1309);
}

TEST(KeyMapCodec, EncodedRecordsDecodeBack)
{
    model::ApplySnapshot snapshot = defaultSnapshot();
    snapshot.macros = {makeMacro(1, u"a", {}), makeMacro(2, u"b", {})};
    // One assignment for each kind that has an encoding, each on the key of its own slot.
    const std::vector<std::pair<KeyId, KeyAssignment>> assigned = {
        {keyOfSlot(8), {AssignmentKind::Key, 0, kLeftShift, {}}},
        {keyOfSlot(9), {AssignmentKind::Key, 0, kMute, {}}},
        {keyOfSlot(10), {AssignmentKind::PlayMacro, 0, 2, {}}},
        {keyOfSlot(11), {AssignmentKind::StopMacro, 0, 0, {}}},
        {keyOfSlot(16), {AssignmentKind::Media, 0, 17, {}}},
        {keyOfSlot(17), {AssignmentKind::Function, 0, 0, {}}},
        {keyOfSlot(18), {AssignmentKind::Disabled, 0, 0, {}}},
        {keyOfSlot(kSlotA), {AssignmentKind::Key, 0, kKeyA, {}}}, // its own default: stays Default
    };
    for (const auto& [key, record] : assigned)
        recordOf(snapshot, 0, key) = record;
    const KeyMap map = encodeKeyMap(snapshot, 0, builtInDefaultKeyMap());

    model::ProfileImage image;
    ASSERT_EQ(image.createDefaultImage(), 1);
    decodeKeyMap(map, builtInDefaultKeyMap(), image, 1);
    for (const auto& [key, record] : assigned) {
        const KeyAssignment* decoded = image.recordAt(1, int(model::rowOf(key)));
        // A Key assignment equal to the slot's default encodes as the default entry, so it can
        // only come back as Default.
        if (key == kKeyA) {
            EXPECT_EQ(decoded->kind, AssignmentKind::Default);
            continue;
        }
        EXPECT_EQ(decoded->kind, record.kind) << "key " << key;
        // Macro id 2, at index 1, is sent as 1 and comes back as id 2, because both lists number
        // the same macros in the same order.
        EXPECT_EQ(decoded->value, record.value) << "key " << key;
    }
}

TEST(KeyMapCodec, EntriesWithoutAKnownMeaningDecodeAsDisabled)
{
    KeyMap map = builtInDefaultKeyMap();
    WireKey{3, 0x34, 0x12}.storeAt(map, 8); // no media command has this usage
    WireKey{2, 2, 0x00}.storeAt(map, 9);    // what a pointer key is sent as
    WireKey{7, 1, 1}.storeAt(map, 10);      // unknown type
    WireKey{2, 2, 0x99}.storeAt(map, 0);    // a slot without a key of its own is skipped
    model::ProfileImage image;
    ASSERT_EQ(image.createDefaultImage(), 1);
    decodeKeyMap(map, builtInDefaultKeyMap(), image, 0);
    // A pointer key sent as 2 2 00 therefore comes back as Disabled, not as the key that was
    // assigned.
    for (std::size_t slot : {8, 9, 10}) {
        const KeyAssignment* record = image.recordAt(0, int(model::rowOf(keyOfSlot(slot))));
        EXPECT_EQ(record->kind, AssignmentKind::Disabled) << "slot " << slot;
        EXPECT_EQ(record->value, 0u);
    }
}

TEST(MacroAreaCodec, AnEmptyListIsSixteenBytes)
{
    // The empty area is just the header: magic AA 55, size 16 little-endian, a macro count of 0,
    // and byte 6 set to 1 because names are included.
    const MacroAreaSizes sizes = macroAreaSizes({});
    EXPECT_EQ(sizes.withNames, 16u);
    EXPECT_EQ(encodeMacroArea({}, MacroNames::Included, sizes.withNames),
              bytes({0xAA, 0x55, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(MacroAreaCodec, EventsCarryDelayTypeDirectionAndCode)
{
    const std::vector<MacroRecord> macros = {
        makeMacro(5, u"Hi",
                  {{1234, kLeftShift, KeyDirection::Down},
                   {45000, kKeyA, KeyDirection::Up},
                   {9, kPower, KeyDirection::Down},
                   {20, kMouseLeft, KeyDirection::Up},
                   {30, kMute, KeyDirection::Down}},
                  3),
        makeMacro(6, u"", {}),
    };
    // Without names the area is 16 header bytes, 4 for two 16-bit offsets, 4 + 5 × 4 = 24 for the
    // first macro's block and 4 for the empty second block, 48 in all. The two UTF-16 units of
    // "Hi" add 4 more, giving 52.
    const MacroAreaSizes sizes = macroAreaSizes(macros);
    EXPECT_EQ(sizes.withoutNames, 16u + 4 + (4 + 20) + 4);
    EXPECT_EQ(sizes.withNames, sizes.withoutNames + 4);
    const auto area = encodeMacroArea(macros, MacroNames::Included, sizes.withNames);
    // Offsets 20 and 48 follow from those sizes. Each event is a little-endian word with bit 15
    // set for down, the type in bits 12 to 14 and the delay in 10 ms units in the low 12 bits,
    // followed by the second and third bytes of the wire key. For example, 1234 ms with down and
    // type 2 is 0x8000 | 0x2000 | 123 = 0xA07B.
    const auto expected = bytes({
        0xAA, 0x55, 52,   0,    2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, // header
        20,   0,    48,   0,                                        // offsets
        5,    0,    3,    2,                                        // 5 events, repeat 3, name of 2
        123,  0xA0, 1,    0x02,                                     // 1234 ms -> 123, type 2, down, modifier
        0xFF, 0x2F, 2,    0x04, // 45000 ms: the longest, 4095 units, up, 'A'
        0x00, 0xC0, 0x81, 0x00, // 9 ms -> 0, type 4 system, down
        2,    0x00, 0,    0,    // pointer key: type 0, code 00 00, up
        3,    0xA0, 2,    0xCD, // a firmware media code is a keyboard code
        'H',  0,    'i',  0,    // name without terminator
        0,    0,    1,    0,    // second macro: no events, no name
    });
    EXPECT_EQ(area, expected);

    std::vector<MacroRecord> decoded;
    // Decoding numbers the macros from 1 in area order, so id 5 comes back as 1, and it marks them
    // as not new.
    ASSERT_EQ(decodeMacroArea(area, decoded, u"Macro "), 2u);
    const MacroRecord& first = decoded[0];
    EXPECT_EQ(first.name(), u"Hi");
    EXPECT_EQ(first.macroId, 1);
    EXPECT_EQ(first.repeatCount, 3);
    EXPECT_EQ(first.isNew, 0);
    ASSERT_EQ(first.eventCount, 5);
    // 1234 ms was stored as 123 units, so the last 4 ms are lost.
    EXPECT_EQ(first.events[0], (MacroEvent{1230, kLeftShift, KeyDirection::Down}));
    // Longer than the field holds: kept as the longest pause, never wrapped to a short one.
    EXPECT_EQ(first.events[1], (MacroEvent{40950, kKeyA, KeyDirection::Up}));
    // 9 ms is less than one unit and comes back as 0.
    EXPECT_EQ(first.events[2], (MacroEvent{0, kPower, KeyDirection::Down}));
    // The all-zero entry the pointer key was sent as decodes to no key.
    EXPECT_EQ(first.events[3], (MacroEvent{20, model::NoKey, KeyDirection::Up}));
    EXPECT_EQ(first.events[4], (MacroEvent{30, kMute, KeyDirection::Down}));
    // An empty stored name gets the new-macro name.
    EXPECT_EQ(decoded[1].name(), u"Macro 2");
    EXPECT_EQ(decoded[1].macroId, 2);
}

TEST(MacroAreaCodec, WithoutNamesEveryMacroGetsTheNewMacroName)
{
    const std::vector<MacroRecord> macros = {makeMacro(9, u"Long name", {{10, kKeyA, KeyDirection::Down}})};
    const MacroAreaSizes sizes = macroAreaSizes(macros);
    const auto area = encodeMacroArea(macros, MacroNames::Excluded, sizes.withoutNames);
    ASSERT_EQ(area.size(), sizes.withoutNames);
    EXPECT_EQ(area[6], 0);  // names not included
    EXPECT_EQ(area[21], 0); // name length 0
    std::vector<MacroRecord> decoded;
    // Every macro decoded from an area without names is named with the prefix followed by its new
    // id, here M1.
    ASSERT_EQ(decodeMacroArea(area, decoded, u"M"), 1u);
    EXPECT_EQ(decoded[0].name(), u"M1");
    EXPECT_EQ(decoded[0].eventCount, 1);
    // A long new-macro name is cut as any name is: to 249 units, never inside a character.
    const std::u16string pair = u"\U0001F600";
    // The name is cut to 249 units after the id is added. 300 units of prefix already fill the
    // limit, so no digit is left. 247 units plus "1" fit. 248 units plus a surrogate pair plus "1"
    // would need a cut between the two halves of the pair, so the whole pair goes. 247 units plus
    // the pair reach exactly 249, and the digit is dropped.
    const struct
    {
        std::u16string prefix;
        std::u16string name;
    } cuts[] = {
        {std::u16string(300, u'p'), std::u16string(249, u'p')},
        {std::u16string(247, u'p'), std::u16string(247, u'p') + u"1"},
        {std::u16string(248, u'p') + pair, std::u16string(248, u'p')},
        {std::u16string(247, u'p') + pair, std::u16string(247, u'p') + pair},
    };
    for (const auto& cut : cuts) {
        ASSERT_EQ(decodeMacroArea(area, decoded, cut.prefix), 1u);
        EXPECT_EQ(decoded[0].name(), cut.name) << cut.prefix.size();
    }
}

// A keyboard's area is outside input; every count and offset may lie.
TEST(MacroAreaCodec, HostileAreasAreCutNeverOverRead)
{
    {
        // 0xFFFF macros announced in a 16-byte area: 100 kept, all empty.
        const auto area = bytes({0xAA, 0x55, 0x10, 0, 0xFF, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        std::vector<MacroRecord> decoded;
        EXPECT_EQ(decodeMacroArea(area, decoded, u"M"), 100u);
        for (const MacroRecord& m : decoded)
            EXPECT_EQ(m.eventCount, 0);
        EXPECT_EQ(decoded[99].macroId, 100);
        EXPECT_EQ(decoded[99].name(), u"M100");
    }
    {
        // Offsets past the end, a block whose header is cut, events past the end.
        auto area = bytes({0xAA, 0x55, 0,  0, 3,  0,    1, 0, 0,   0, 0, 0, 0, 0, 0, 0, // header
                           0xFF, 0x7F, 30, 0, 22, 0,                                    // offsets
                           50,   0,    2,  0,                                           // 50 events announced
                           10,   0xA0, 2,  4, 20, 0x20, 2, 4, 0xAB}); // two and a bit present
        std::vector<MacroRecord> decoded;
        // The 35-byte area gives three macros. Offset 0x7FFF lies past the end, so macro 1 is
        // empty. The block at 22 announces 50 events, but only 9 bytes follow its 4-byte header,
        // so two whole events are kept and the stray 0xAB is dropped. Its second event, 0x2014, is
        // up, type 2 and 20 units, which is 200 ms.
        ASSERT_EQ(decodeMacroArea(area, decoded, u"M"), 3u);
        EXPECT_EQ(decoded[0].eventCount, 0);
        EXPECT_EQ(decoded[0].name(), u"M1");
        EXPECT_EQ(decoded[1].eventCount, 0); // block at 30: no room for its events
        EXPECT_EQ(decoded[2].eventCount, 2);
        EXPECT_EQ(decoded[2].repeatCount, 2);
        EXPECT_EQ(decoded[2].events[1], (MacroEvent{200, kKeyA, KeyDirection::Up}));
    }
    {
        // 3000 events and a 255-unit name, all present: 2000 events and 249 characters kept.
        std::vector<std::uint8_t> area(16 + 2 + 4 + 3000 * 4 + 255 * 2, 0);
        model::storeLe16(area.data(), 0x55AA);
        model::storeLe16(area.data() + 4, 1);
        model::storeLe16(area.data() + 16, 18);
        model::storeLe16(area.data() + 18, 3000);
        area[20] = 1;
        area[21] = 255;
        for (std::size_t e = 0; e < 3000; ++e) {
            model::storeLe16(area.data() + 22 + 4 * e, std::uint16_t(0x8000 | 0x2000 | (e % 100)));
            area[22 + 4 * e + 2] = 2;
            area[22 + 4 * e + 3] = 4;
        }
        for (std::size_t u = 0; u < 255; ++u)
            model::storeLe16(area.data() + 22 + 3000 * 4 + 2 * u, std::uint16_t(u'a' + u % 26));
        std::vector<MacroRecord> decoded;
        ASSERT_EQ(decodeMacroArea(area, decoded, u"M"), 1u);
        // Events are capped at 2000 and the name at 249 units. The last event kept, index 1999,
        // holds 1999 % 100 = 99 units, which is 990 ms.
        EXPECT_EQ(decoded[0].eventCount, 2000);
        EXPECT_EQ(decoded[0].events[1999], (MacroEvent{990, kKeyA, KeyDirection::Down}));
        EXPECT_EQ(decoded[0].name().size(), 249u);
        EXPECT_EQ(decoded[0].name()[0], u'a');
        // The same name, cut at the end of the area.
        area.resize(area.size() - 255 * 2 + 7);
        ASSERT_EQ(decodeMacroArea(area, decoded, u"M"), 1u);
        EXPECT_EQ(decoded[0].name(), u"abc");
    }
}

// The list passed in is reused: nothing of what it held may stay, whether it
// grows or shrinks.
TEST(MacroAreaCodec, DecodingIntoAFilledListKeepsNothingOfIt)
{
    // Builds a well-formed area of count macros with ids 1 to count, the given events and name,
    // and a repeat count equal to the id.
    const auto areaOf = [](std::uint16_t count, int events, std::u16string_view name) {
        std::vector<MacroRecord> macros;
        for (std::uint16_t id = 1; id <= count; ++id)
            macros.push_back(makeMacro(id, name, testsupport::numberedEvents(events), std::uint8_t(id)));
        return encodeMacroArea(macros, MacroNames::Included, macroAreaSizes(macros).withNames);
    };
    // The areas differ in macro count, event count and name length, so across the pairs the reused
    // list both grows and shrinks.
    const std::vector<std::vector<std::uint8_t>> areas = {
        areaOf(4, 2000, u"long name"), areaOf(2, 3, u""), areaOf(9, 40, u"x"),
        bytes({0xAA, 0x55, 0x10, 0, 0xFF, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}), // 100 empty macros
    };
    for (std::size_t before = 0; before < areas.size(); ++before) {
        for (std::size_t after = 0; after < areas.size(); ++after) {
            SCOPED_TRACE(testing::Message() << before << " then " << after);
            std::vector<MacroRecord> reused;
            decodeMacroArea(areas[before], reused, u"M");
            std::vector<MacroRecord> fresh;
            // The counts and the lists must match a decode into an empty list.
            ASSERT_EQ(decodeMacroArea(areas[after], reused, u"M"),
                      decodeMacroArea(areas[after], fresh, u"M"));
            EXPECT_EQ(reused, fresh);
        }
    }
}

namespace {

// Each test starts with a macro capacity of 8192 bytes and profile 1 active, and with the request
// log cleared so that setup commands are not counted.
struct Upload : ::testing::Test
{
    Upload()
    {
        link.commands().setMacroCapacity(8192);
        link.commands().setActiveProfile(1);
        link.keyboard.clearRequests();
    }
    int upload(const model::ApplySnapshot& snapshot, UploadTargets targets)
    {
        return uploadSnapshot({link.commands(), defaults, view}, snapshot, targets);
    }
    // Consecutive reports of the same command collapse into one entry, so a write sent in several
    // pieces or retried shows only once.
    std::vector<int> commandsSent() const
    {
        std::vector<int> sent;
        for (const CommandReport& r : link.received())
            if (sent.empty() || sent.back() != r.command())
                sent.push_back(r.command());
        return sent;
    }

    EmulatedLink link;
    DefaultKeyMap defaults;
    RecordingView view;
};

// One macro of two events with a 12-character name, played by key A in area 1, while key A is
// disabled in area 2 and area 0 stays default.
model::ApplySnapshot snapshotWithNamedMacro()
{
    model::ApplySnapshot snapshot = defaultSnapshot();
    snapshot.macros = {
        makeMacro(1, u"Twelve chars", {{10, kKeyA, KeyDirection::Down}, {10, kKeyA, KeyDirection::Up}})};
    recordOf(snapshot, 1, kKeyA) = {AssignmentKind::PlayMacro, 0, 1, {}};
    recordOf(snapshot, 2, kKeyA) = {AssignmentKind::Disabled, 0, 0, {}};
    return snapshot;
}

} // namespace

TEST_F(Upload, ApplySendsTheMacrosAndTheActiveProfileInOneSession)
{
    const model::ApplySnapshot snapshot = snapshotWithNamedMacro();
    ASSERT_EQ(upload(snapshot, UploadTargets::ActiveProfile), 1);
    // All writes fall inside one session, and the macro area is sent before the key map that
    // refers to it.
    EXPECT_EQ(commandsSent(), (std::vector<int>{command::kBeginSession, command::kWriteMacroArea,
                                                command::kWriteKeyMap, command::kEndSession}));
    // With profile 1 active, the key map is written from address 512.
    EXPECT_EQ(link.received(command::kWriteKeyMap).front().address(), 512);
    const auto area = link.keyboard.area(MemoryArea::MacroArea);
    const MacroAreaSizes sizes = macroAreaSizes(snapshot.macros);
    EXPECT_EQ(std::vector<std::uint8_t>(area.begin(), area.begin() + long(sizes.withNames)),
              encodeMacroArea(snapshot.macros, MacroNames::Included, sizes.withNames));
    KeyMap map{};
    const auto stored = link.keyboard.area(MemoryArea::KeyMap1);
    std::copy_n(stored.begin(), map.size(), map.begin());
    // Macro id 1 is first in the list, so key A is sent with index 0.
    EXPECT_EQ(WireKey::at(map, kSlotA), (WireKey{5, 1, 0}));
    // Nothing was shown to the user.
    EXPECT_TRUE(view.takeLog().empty());
}

TEST_F(Upload, CapacityRuleHasThreeOutcomes)
{
    const model::ApplySnapshot snapshot = snapshotWithNamedMacro();
    const MacroAreaSizes sizes = macroAreaSizes(snapshot.macros);

    // Names fit: sent with names, nothing shown.
    link.commands().setMacroCapacity(sizes.withNames);
    ASSERT_EQ(upload(snapshot, UploadTargets::AllProfiles), 1);
    EXPECT_EQ(link.keyboard.area(MemoryArea::MacroArea)[6], 1);
    EXPECT_TRUE(view.takeLog().empty());
    // Uploading all profiles sends 18 key map reports.
    EXPECT_EQ(link.received(command::kWriteKeyMap).size(), 18u);

    // Only the macros fit: sent without names, then the warning.
    link.commands().setMacroCapacity(sizes.withNames - 1);
    link.keyboard.clearRequests();
    ASSERT_EQ(upload(snapshot, UploadTargets::AllProfiles), 1);
    const auto area = link.keyboard.area(MemoryArea::MacroArea);
    // The size field at offset 2 now gives the smaller size, and byte 6 says the names are left
    // out.
    EXPECT_EQ(model::loadLe16(area.data() + 2), sizes.withoutNames);
    EXPECT_EQ(area[6], 0);
    EXPECT_EQ(view.takeLog(), std::vector<std::string>{"message EXTRA_PROFILE_SPACE_TIGHT"});
    EXPECT_EQ(link.received(command::kWriteKeyMap).size(), 18u);

    // Not even that: the message, nothing sent.
    link.commands().setMacroCapacity(sizes.withoutNames - 1);
    link.keyboard.clearRequests();
    // The upload returns 0 and sends not even the start of a session.
    EXPECT_EQ(upload(snapshot, UploadTargets::AllProfiles), 0);
    EXPECT_TRUE(link.received().empty());
    EXPECT_EQ(view.takeLog(), std::vector<std::string>{"message EXTRA_MACRO_TOO_LONG"});
}

TEST_F(Upload, AFailedWriteIsAFailedUpload)
{
    // Three refusals of the macro area write use up every try, so the upload fails.
    link.service.setFaults({.refusals = 3,
                            .refusalStatus = CommandReport::kStatusOutOfRange,
                            .refusedCommand = command::kWriteMacroArea});
    EXPECT_EQ(upload(snapshotWithNamedMacro(), UploadTargets::AllProfiles), 0);
    // The key maps would name macros the keyboard does not hold: none is sent.
    EXPECT_EQ(commandsSent(),
              (std::vector<int>{command::kBeginSession, command::kWriteMacroArea, command::kEndSession}));
    EXPECT_EQ(view.takeLog(), std::vector<std::string>{"message EXTRA_KEYBOARD_WRITE_FAILED"});

    // A key map refused: the ones after it are not sent either.
    link.keyboard.clearRequests();
    link.service.setFaults({.refusals = 3,
                            .refusalStatus = CommandReport::kStatusOutOfRange,
                            .refusedCommand = command::kWriteKeyMap});
    EXPECT_EQ(upload(snapshotWithNamedMacro(), UploadTargets::AllProfiles), 0);
    // Three refused tries of the first piece, and no later piece follows.
    EXPECT_EQ(link.received(command::kWriteKeyMap).size(), 3u); // three tries of the first piece
    EXPECT_EQ(view.takeLog(), std::vector<std::string>{"message EXTRA_KEYBOARD_WRITE_FAILED"});

    link.service.setFaults({});
    link.commands().forgetActiveProfile();
    link.service.unplug();
    link.keyboard.clearRequests();
    // With the faults cleared, an unplugged keyboard whose active profile was forgotten still
    // fails, and nothing reaches it.
    EXPECT_EQ(upload(snapshotWithNamedMacro(), UploadTargets::ActiveProfile), 0);
    EXPECT_TRUE(link.received().empty());
    EXPECT_EQ(view.takeLog(), std::vector<std::string>{"message EXTRA_KEYBOARD_WRITE_FAILED"});
}

TEST_F(Upload, DownloadReadsWhatUploadSent)
{
    model::ApplySnapshot snapshot = snapshotWithNamedMacro();
    // A Media record in area 0 makes each of the three areas differ from the others for the round
    // trip.
    recordOf(snapshot, 0, kLeftShift) = {AssignmentKind::Media, 0, 7, {}};
    ASSERT_EQ(upload(snapshot, UploadTargets::AllProfiles), 1);
    const auto downloaded = downloadImage({link.commands(), defaults, view});
    ASSERT_TRUE(downloaded);
    // The image is the main block followed by one macro record for each macro.
    ASSERT_EQ(downloaded->size(), model::kMainBlockSize + model::kMacroRecordSize);
    model::ImageMainBlock block;
    block.read(std::span(*downloaded).first<model::kMainBlockSize>());
    EXPECT_EQ(block.header.macroCount, 1);
    // The header sum in the downloaded block must agree with one computed from that header.
    EXPECT_EQ(block.header.headerSum, block.header.computeSum());
    for (int area = 0; area < 3; ++area) {
        for (KeyId key : {kKeyA, kLeftShift}) {
            const KeyAssignment& got = block.records[std::size_t(area * 512) + model::rowOf(key)];
            const KeyAssignment& sent = recordOf(snapshot, area, key);
            EXPECT_EQ(got.kind, sent.kind) << "area " << area << " key " << key;
            EXPECT_EQ(got.value, sent.value);
        }
    }
    const MacroRecord macro = MacroRecord::read(
        std::span(*downloaded).subspan(model::kMainBlockSize).first<model::kMacroRecordSize>());
    EXPECT_EQ(macro.name(), u"Twelve chars");
    EXPECT_EQ(macro.eventCount, 2);
}

// A buffer kept for downloads is overwritten, not cleared first: nothing it
// held may stay, whether it was longer or shorter than the image.
TEST_F(Upload, DownloadIntoAUsedBufferGivesWhatAFreshOneGets)
{
    ASSERT_EQ(upload(snapshotWithNamedMacro(), UploadTargets::AllProfiles), 1);
    const auto fresh = downloadImage({link.commands(), defaults, view});
    ASSERT_TRUE(fresh);
    // Buffers of 0, 7, exactly the image's size and three times it, all filled with 0xA5, must
    // each end up equal to the fresh image, so extra length is cut and old bytes never show
    // through.
    for (const std::size_t held : {std::size_t(0), std::size_t(7), fresh->size(), 3 * fresh->size()}) {
        std::vector<std::uint8_t> buffer(held, 0xA5);
        ASSERT_EQ(downloadImageInto({link.commands(), defaults, view}, buffer), 1) << held;
        EXPECT_EQ(buffer, *fresh) << held;
    }
}

// A keyboard reporting a fourth profile is not read as if it had one.
// An impossible active profile is the keyboard's fault, not a reason to leave
// its key maps and macros unread (a backup of such a keyboard is what saves them).
TEST_F(Upload, DownloadReadsAKeyboardWhoseActiveProfileIsOutsideZeroToTwo)
{
    for (const int reported : {3, 0xFF}) {
        emulator::KeyboardMemory memory = link.keyboard.memory();
        memory.settings[kActiveProfileOffset] = std::uint8_t(reported);
        link.keyboard.setMemory(memory);
        // The cached active profile is dropped, so the download has to deal with the reported
        // value.
        link.commands().forgetActiveProfile();
        link.keyboard.clearRequests();
        EXPECT_TRUE(downloadImage({link.commands(), defaults, view})) << reported;
        EXPECT_FALSE(link.received(command::kReadKeyMap).empty()) << reported;
        EXPECT_FALSE(link.received(command::kReadMacroArea).empty()) << reported;
    }
}

// Settings that could not be trusted leave the capacity unknown: the area is
// then read as far as its header says, but never past the largest capacity
// any settings block can announce (here the keyboard holds exactly that much).
TEST_F(Upload, WithoutAKnownCapacityTheMacroAreaIsReadNoFurtherThanAnyKeyboardHolds)
{
    emulator::KeyboardMemory memory = link.keyboard.memory();
    // 0xFF in the capacity byte of settings leaves the capacity unknown.
    memory.settings[kMacroCapacityOffset] = 0xFF;
    link.keyboard.setMemory(memory);
    std::vector<std::uint8_t> area = link.keyboard.area(emulator::MemoryArea::MacroArea);
    ASSERT_EQ(area.size(), kLargestMacroCapacity);
    model::storeLe16(&area[MacroArea::kMagicOffset], MacroArea::kMagic);
    // The stored area is exactly kLargestMacroCapacity long, but its header claims 0xFFFF bytes,
    // so the read has to stop at the capacity and still succeed.
    model::storeLe16(&area[MacroArea::kSizeOffset], 0xFFFF);
    link.keyboard.setArea(emulator::MemoryArea::MacroArea, area);
    link.commands().setMacroCapacity(0);
    EXPECT_TRUE(downloadImage({link.commands(), defaults, view}));
}

TEST_F(Upload, DownloadFailsWithoutAnAnswer)
{
    link.commands().forgetActiveProfile();
    link.service.unplug();
    EXPECT_FALSE(downloadImage({link.commands(), defaults, view}));
    std::vector<std::uint8_t> buffer(100, 0xA5);
    // A failed download returns 0 and empties the buffer.
    EXPECT_EQ(downloadImageInto({link.commands(), defaults, view}, buffer), 0);
    EXPECT_TRUE(buffer.empty()) << "nothing of an earlier download stays";
}
