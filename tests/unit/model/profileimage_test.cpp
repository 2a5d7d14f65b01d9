/*
 * Checks the binary profile image model: a main block made of a 32-byte header, a 32-byte device
 * block and a table of four areas of 512 sixteen-byte records, then the macro records and a string
 * area of slot texts. Blocks are read from and written to fixed-size spans, and every byte must
 * come back the same. ProfileImage addresses records by area and index, keeps macros and slot
 * texts, and lays the texts out with refreshStringOffsets. ProfileImages holds an edit image and a
 * snapshot; takeSnapshot copies the edit image, lays out its strings and hands the result to an
 * encoder while it holds both locks.
 */
#include "model/builders.h"
#include "model/endian.h"
#include "model/profileimage.h"
#include "model/profileimages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <future>
#include <numeric>
#include <thread>
#include <vector>

using namespace tesmarin::model;
using tesmarin::testsupport::makeMacro;

namespace {

// Serialises a main block into a fresh buffer of exactly kSize bytes, so that whole blocks can be
// compared as byte vectors.
std::vector<std::uint8_t> bytesOf(const ImageMainBlock& block)
{
    std::vector<std::uint8_t> bytes(ImageMainBlock::kSize);
    block.write(std::span(bytes).first<ImageMainBlock::kSize>());
    return bytes;
}

// Deterministic noise, so that every byte of a block differs from its neighbours.
std::vector<std::uint8_t> noise(std::size_t size, std::uint32_t seed)
{
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) {
        // A linear congruential step modulo 2^32, done by unsigned wraparound. The top byte is
        // taken because the low bits of such a generator repeat with short periods. The same seed
        // always gives the same bytes, so any failure reproduces.
        seed = seed * 1664525u + 1013904223u;
        b = std::uint8_t(seed >> 24);
    }
    return bytes;
}

} // namespace

// Bytes are taken least significant first, and each byte past the end reads as zero, so a read
// that starts in range but runs over keeps its low bytes: readLe32 at 3 sees 0x44 and 0x55, then
// two zeros. An offset at or past the size gives zero, even SIZE_MAX, where adding the width would
// overflow.
TEST(Endian, ChecksReadsPastTheEndAsZero)
{
    const std::vector<std::uint8_t> bytes{0x11, 0x22, 0x33, 0x44, 0x55};
    EXPECT_EQ(readLe16(bytes, 0), 0x2211);
    EXPECT_EQ(readLe32(bytes, 1), 0x55443322u);
    EXPECT_EQ(readLe16(bytes, 4), 0x0055);
    EXPECT_EQ(readLe32(bytes, 3), 0x00005544u);
    EXPECT_EQ(readLe32(bytes, 5), 0u);
    EXPECT_EQ(readLe16(bytes, SIZE_MAX), 0);
    EXPECT_EQ(readU8(bytes, SIZE_MAX), 0);
}

TEST(DefaultImage, HasTheDocumentedBytes)
{
    const std::vector<std::uint8_t> bytes = bytesOf(*makeDefaultMainBlock());

    // The default block is 32832 bytes: 64 bytes of header and device data, then 4 areas × 512
    // records × 16 bytes from offset 64. Every byte not set below is zero.
    std::vector<std::uint8_t> expected(32832, 0);
    const std::uint8_t header[32] = {0x46, 0x44, 0x20, 0x00, 0x03, 0x00, 0x01, 0x00, 0x40, 0x80, 0x00,
                                     0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x76};
    const std::uint8_t device[32] = {0x4B, 0x48, 0x20, 0x00, 0x20, 0x80, 0x00, 0x00, 0x04, 0x00, 0x00,
                                     0x02, 0x00, 0x00, 0x00, 0x00, 0x45, 0x0C, 0x44, 0x76, 0x4F, 0x1C,
                                     0x0E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    std::copy(std::begin(header), std::end(header), expected.begin());
    std::copy(std::begin(device), std::end(device), expected.begin() + 32);
    // Only area 0's G-key records carry their codes: G1-G9 of bank A, then of bank B.
    for (int g = 0; g < 9; ++g) {
        // Byte 2 of a record is the low byte of its G-key code and byte 3 the high byte. For g =
        // 0, bank A record 256 starts at 64 + 256 × 16 = 4160, so bytes 4162 and 4163 get 0x01 and
        // 0x03, giving code 0x0301. Bank B starts at record 265 with high byte 0x13.
        expected[64 + (256 + g) * 16 + 2] = std::uint8_t(0x01 + g);
        expected[64 + (256 + g) * 16 + 3] = 0x03;
        expected[64 + (265 + g) * 16 + 2] = std::uint8_t(0x01 + g);
        expected[64 + (265 + g) * 16 + 3] = 0x13;
    }
    EXPECT_EQ(bytes, expected);

    const ImageHeader h = ImageHeader::read(std::span(bytes).first<32>());
    EXPECT_EQ(h.totalSize, 32832u);
    EXPECT_EQ(h.macroCount, 0);
    EXPECT_EQ(h.stringBytes, 0u);
    // headerSum, byte 31 of the header, is the sum of bytes 0 to 30 modulo 256.
    EXPECT_EQ(h.headerSum, std::accumulate(bytes.begin(), bytes.begin() + 31, 0u) % 256);
}

TEST(DefaultImage, OnlyAreaZeroCarriesGKeyCodes)
{
    ProfileImage image;
    ASSERT_EQ(image.createDefaultImage(), 1);
    // Record 274, just past bank B, has no code, and areas 1 to 3 carry none in records 256 to
    // 273.
    EXPECT_EQ(image.recordAt(0, 256)->gkeyCode, 0x0301);
    EXPECT_EQ(image.recordAt(0, 264)->gkeyCode, 0x0309);
    EXPECT_EQ(image.recordAt(0, 265)->gkeyCode, 0x1301);
    EXPECT_EQ(image.recordAt(0, 273)->gkeyCode, 0x1309);
    EXPECT_EQ(image.recordAt(0, 274)->gkeyCode, 0);
    for (int p = 1; p < 4; ++p)
        for (int i = 256; i <= 273; ++i)
            EXPECT_EQ(image.recordAt(p, i)->gkeyCode, 0) << p << "/" << i;
}

TEST(ProfileImage, ClearAreaZeroesOneAreaAndSetsItsGKeyCodes)
{
    ProfileImage image;
    ASSERT_EQ(image.createDefaultImage(), 1);
    // Every record of all four areas gets non-default values, so that clearing area 2 shows up
    // there alone.
    for (int p = 0; p < 4; ++p)
        for (int i = 0; i < 512; ++i)
            *image.recordAt(p, i) = {AssignmentKind::Disabled, 7, 9, {1, 2, 3, 4, 5, 6, 7, 8}};

    image.clearArea(2);

    // A cleared record equals a default KeyAssignment except for the G-key code that
    // gkeyCodeOfRecord gives for its index. Areas 1 and 3 keep the values they were filled with.
    for (int i = 0; i < 512; ++i) {
        KeyAssignment expected;
        expected.gkeyCode = gkeyCodeOfRecord(i);
        EXPECT_EQ(*image.recordAt(2, i), expected) << i;
        EXPECT_EQ(image.recordAt(1, i)->kind, AssignmentKind::Disabled);
        EXPECT_EQ(image.recordAt(3, i)->kind, AssignmentKind::Disabled);
    }
    EXPECT_EQ(image.recordAt(2, 256)->gkeyCode, 0x0301);
    EXPECT_EQ(image.recordAt(2, 273)->gkeyCode, 0x1309);
}

TEST(ProfileImage, RecordOfProfileAndIndexLivesAtItsByteAddress)
{
    ProfileImage image;
    ASSERT_EQ(image.createDefaultImage(), 1);
    *image.recordAt(2, 7) = {AssignmentKind::Key, 0x1234, 0x0148, {}};
    *image.recordAt(3, 511) = {AssignmentKind(0xBEEF), 0, 0xA1B2C3D4, {9, 0, 0, 0, 0, 0, 0, 8}};

    const std::vector<std::uint8_t> bytes = bytesOf(*image.mainBlock());
    // Record (2, 7) sits at 64 + (2 × 512 + 7) × 16 = 16560.
    const std::size_t at = 64 + (2 * 512 + 7) * 16;
    EXPECT_EQ(ImageMainBlock::recordOffset(2, 7), at);
    // A record holds the kind as a little-endian 16-bit word (Key is written as 2), then the G-key
    // code as a 16-bit word, then the value as a 32-bit word in bytes 4 to 7, then eight raw
    // bytes.
    EXPECT_EQ(std::vector(bytes.begin() + at, bytes.begin() + at + 16),
              (std::vector<std::uint8_t>{2, 0, 0x34, 0x12, 0x48, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Record (3, 511) is the last one, at 64 + 2047 × 16 = 32816, which is the final 16 bytes. A
    // kind outside the named enum values (0xBEEF) is still written as it is.
    const std::size_t last = 32832 - 16;
    EXPECT_EQ(std::vector(bytes.begin() + last, bytes.end()),
              (std::vector<std::uint8_t>{0xEF, 0xBE, 0, 0, 0xD4, 0xC3, 0xB2, 0xA1, 9, 0, 0, 0, 0, 0, 0, 8}));
    ImageMainBlock read;
    read.read(std::span(bytes).first<ImageMainBlock::kSize>());
    EXPECT_EQ(read, *image.mainBlock()) << "reading takes each record from its address";
}

TEST(ProfileImage, AddressesOutsideTheImageGiveNothing)
{
    ProfileImage image;
    // recordAt gives null until a main block exists, and also for an area outside 0 to 3 or an
    // index outside 0 to 511. slotAt keeps the same bounds.
    EXPECT_EQ(image.recordAt(0, 0), nullptr) << "no block 1 yet";
    ASSERT_EQ(image.createDefaultImage(), 1);
    for (auto [p, i] : {std::pair{-1, 0}, {4, 0}, {0, -1}, {0, 512}})
        EXPECT_EQ(image.recordAt(p, i), nullptr) << p << "/" << i;
    EXPECT_NE(image.slotAt(3, 511), nullptr);
    EXPECT_EQ(image.slotAt(0, 512), nullptr);
    EXPECT_EQ(image.slotAt(4, 0), nullptr);
}

TEST(ImageBlocks, KeepEveryByteTheyDoNotInterpret)
{
    // The pseudo-random bytes also fill the reserved and uninterpreted fields, so a block that
    // drops or rewrites any of them fails the comparison.
    const std::vector<std::uint8_t> main = noise(ImageMainBlock::kSize, 1);
    ImageMainBlock block;
    block.read(std::span(main).first<ImageMainBlock::kSize>());
    EXPECT_EQ(bytesOf(block), main);

    const std::vector<std::uint8_t> macroBytes = noise(MacroRecord::kSize, 2);
    const MacroRecord m = MacroRecord::read(std::span(macroBytes).first<MacroRecord::kSize>());
    std::vector<std::uint8_t> written(MacroRecord::kSize);
    m.write(std::span(written).first<MacroRecord::kSize>());
    EXPECT_EQ(written, macroBytes);
}

// Blocks copy their large arrays whole where the host allows it; every value
// must still be what reading or writing it on its own gives.
TEST(ImageBlocks, ArraysHoldWhatEachValueReadsAs)
{
    const std::vector<std::uint8_t> main = noise(ImageMainBlock::kSize, 5);
    ImageMainBlock block;
    block.read(std::span(main).first<ImageMainBlock::kSize>());
    std::vector<std::uint8_t> oneByOne(ImageMainBlock::kSize);
    // Each record must read the same whether it is taken with the whole block or alone at
    // kRecordTableOffset + i × kSize. Writing the records one by one must rebuild the bytes that
    // the block writes from the table onward.
    for (std::size_t i = 0; i < block.records.size(); ++i) {
        const auto at =
            std::span(main).subspan(ImageMainBlock::kRecordTableOffset + i * KeyAssignment::kSize);
        ASSERT_EQ(block.records[i], KeyAssignment::read(at.first<KeyAssignment::kSize>())) << "record " << i;
        block.records[i].write(std::span(oneByOne)
                                   .subspan(ImageMainBlock::kRecordTableOffset + i * KeyAssignment::kSize)
                                   .first<KeyAssignment::kSize>());
    }
    EXPECT_TRUE(std::equal(oneByOne.begin() + ImageMainBlock::kRecordTableOffset, oneByOne.end(),
                           bytesOf(block).begin() + ImageMainBlock::kRecordTableOffset));

    const std::vector<std::uint8_t> macroBytes = noise(MacroRecord::kSize, 6);
    const MacroRecord m = MacroRecord::read(std::span(macroBytes).first<MacroRecord::kSize>());
    // Name units are 16-bit little-endian words starting at kNameOffset. Events are
    // kMaxMacroEventCount fixed-size entries starting at kEventsOffset, and each is checked by
    // reading and writing it alone.
    for (std::size_t i = 0; i < MacroRecord::kNameUnits; ++i)
        ASSERT_EQ(m.nameUnits[i], loadLe16(&macroBytes[MacroRecord::kNameOffset + 2 * i])) << "unit " << i;
    std::vector<std::uint8_t> eventBytes(MacroEvent::kSize);
    for (std::size_t i = 0; i < kMaxMacroEventCount; ++i) {
        const auto at = std::span(macroBytes).subspan(MacroRecord::kEventsOffset + i * MacroEvent::kSize);
        ASSERT_EQ(m.events[i], MacroEvent::read(at.first<MacroEvent::kSize>())) << "event " << i;
        m.events[i].write(std::span(eventBytes).first<MacroEvent::kSize>());
        ASSERT_TRUE(std::equal(eventBytes.begin(), eventBytes.end(), at.begin())) << "event " << i;
    }
}

// Equality takes in every byte: one that differs anywhere makes the records differ.
TEST(ImageBlocks, DifferInAnyByte)
{
    const std::vector<std::uint8_t> main = noise(ImageMainBlock::kSize, 3);
    ImageMainBlock block;
    block.read(std::span(main).first<ImageMainBlock::kSize>());
    // The positions cover both ends of the header (0, 31), both ends of the device block (32, 63),
    // the first record (64, 70) and the last byte. Flipping the bit back must make the blocks
    // equal again, so equality compares content.
    for (const std::size_t at : {0u, 31u, 32u, 63u, 64u, 70u, 32831u}) {
        std::vector<std::uint8_t> changed = main;
        changed[at] ^= 0x01;
        ImageMainBlock other;
        other.read(std::span(changed).first<ImageMainBlock::kSize>());
        EXPECT_NE(other, block) << at;
        changed[at] ^= 0x01;
        other.read(std::span(changed).first<ImageMainBlock::kSize>());
        EXPECT_EQ(other, block) << at;
    }
    const std::vector<std::uint8_t> macroBytes = noise(MacroRecord::kSize, 4);
    const MacroRecord m = MacroRecord::read(std::span(macroBytes).first<MacroRecord::kSize>());
    // The positions include the end of the name field (499), the fields at 500 to 511 and the
    // bytes between them, the first event byte (512) and the last byte (16511).
    for (const std::size_t at : {0u, 499u, 500u, 501u, 502u, 505u, 506u, 508u, 510u, 511u, 512u, 16511u}) {
        std::vector<std::uint8_t> changed = macroBytes;
        changed[at] ^= 0x80;
        EXPECT_NE(MacroRecord::read(std::span(changed).first<MacroRecord::kSize>()), m) << at;
    }
}

TEST(MacroRecord, FieldsLieAtTheirOffsets)
{
    // makeMacro(42) gives id 42, which lands in bytes 506 and 507.
    MacroRecord m = makeMacro(42);
    m.setName(u"Ab");
    m.repeatCount = 3;
    m.isNew = 1;
    m.eventCount = 2;
    m.events[0] = {0x01020304, 0x011D, KeyDirection::Down};
    m.events[1] = {10, 0x011D, KeyDirection::Up};
    std::vector<std::uint8_t> b(MacroRecord::kSize);
    m.write(std::span(b).first<MacroRecord::kSize>());

    // The name is UTF-16 little-endian from byte 0, followed by a zero unit.
    EXPECT_EQ(std::vector(b.begin(), b.begin() + 6), (std::vector<std::uint8_t>{'A', 0, 'b', 0, 0, 0}));
    // repeatCount is one byte at 500, isNew is a 16-bit word at 502, the id is at 506 and
    // eventCount at 508. Events start at 512.
    EXPECT_EQ(b[500], 3);
    EXPECT_EQ(loadLe16(&b[502]), 1);
    EXPECT_EQ(loadLe16(&b[506]), 42);
    EXPECT_EQ(loadLe16(&b[508]), 2);
    // Each event takes 8 bytes: a 32-bit value, then the 16-bit key 0x011D, then the direction
    // byte, which is 0 for down and 1 for up.
    EXPECT_EQ(std::vector(b.begin() + 512, b.begin() + 528),
              (std::vector<std::uint8_t>{4, 3, 2, 1, 0x1D, 1, 0, 0, 10, 0, 0, 0, 0x1D, 1, 1, 0}));
    EXPECT_EQ(MacroRecord::read(std::span(b).first<MacroRecord::kSize>()), m)
        << "reading takes each field from its offset";
}

TEST(MacroRecord, ReadCheckedCutsWhatCannotBeHeld)
{
    // All 250 name units are 'x', so the field holds no terminator, and the stored count of 2500
    // is over the limit.
    std::vector<std::uint8_t> b(MacroRecord::kSize, 0);
    for (std::size_t i = 0; i < 250; ++i)
        b[2 * i] = 'x'; // no terminator in the whole name field
    storeLe16(&b[508], 2500);
    const MacroRecord m = MacroRecord::readChecked(b);
    // readChecked keeps 249 units of an unterminated name and caps the event count at 2000.
    EXPECT_EQ(m.name().size(), 249u);
    EXPECT_EQ(m.eventCount, 2000);
    EXPECT_EQ(m.usedEvents().size(), 2000u);

    // A short record: what is missing reads as zero.
    b.resize(509);
    // With only 509 bytes, byte 508 holds just the low byte of 2500 (0x09C4), so the count reads
    // 0xC4 = 196. Every event byte from 512 on reads as zero.
    const MacroRecord cut = MacroRecord::readChecked(b);
    EXPECT_EQ(cut.eventCount, 0xC4) << "only the low byte of the count is present";
    EXPECT_EQ(cut.events[0], MacroEvent{});
}

TEST(MacroRecord, NameIsCutTo249CharactersAndClearsTheRest)
{
    MacroRecord m;
    m.nameUnits.fill(u'z');
    // setName keeps at most 249 units, so a 300-unit name becomes 249 units and unit 249 is zero.
    // A shorter name zeroes every unit after it, which clears the 'z' fill.
    m.setName(std::u16string(300, u'n'));
    EXPECT_EQ(m.name(), std::u16string(249, u'n'));
    EXPECT_EQ(m.nameUnits[249], 0);
    m.setName(u"ab");
    EXPECT_EQ(m.name(), u"ab");
    EXPECT_TRUE(std::all_of(m.nameUnits.begin() + 2, m.nameUnits.end(), [](char16_t c) { return c == 0; }));
    // A character of two units at the cut goes whole.
    m.setName(std::u16string(248, u'n') + u"\U0001F600");
    // 248 units plus a surrogate pair make 250 units. A cut at 249 would split the pair, so both
    // of its units go and 248 remain.
    EXPECT_EQ(m.name(), std::u16string(248, u'n'));
}

TEST(ProfileImage, MacroIndexOfIdCannotTellTheFirstMacroFromAMissingOne)
{
    ProfileImage image;
    image.setMacros({makeMacro(5), makeMacro(7), makeMacro(9)});
    // macroIndexOfId gives 0 both for the id at index 0 and for an id that is not in the list, so
    // a 0 alone does not show that the id was found. macroIdAt gives 0 for any index outside the
    // list.
    EXPECT_EQ(image.macroIndexOfId(5), 0);
    EXPECT_EQ(image.macroIndexOfId(9), 2);
    EXPECT_EQ(image.macroIndexOfId(42), 0);

    EXPECT_EQ(image.macroIdAt(1), 7);
    EXPECT_EQ(image.macroIdAt(-1), 0);
    EXPECT_EQ(image.macroIdAt(3), 0);
}

TEST(ProfileImage, MacroListHoldsAtMost100)
{
    ProfileImage image;
    // setMacros stores at most 100 records.
    image.setMacros(std::vector<MacroRecord>(101));
    EXPECT_EQ(image.macroCount(), 100);
}

TEST(ProfileImage, SlotChangesKeepStringBytes)
{
    ProfileImage image;
    // Each text takes its UTF-16 units plus a terminating zero unit: "abc" takes 8 bytes and ""
    // takes 2, for a total of 10.
    image.setSlotText(0, 5, u"abc");
    image.setSlotText(1, 6, u"");
    EXPECT_EQ(image.stringBytes(), 8u + 2u);
    EXPECT_FALSE(image.slotAt(1, 6)->isEmpty()) << "an empty text still takes its terminator";
    // Replacing a text changes stringBytes by the difference. "de" (cut at the embedded NUL) takes
    // 6 bytes, so the total drops to 8; releasing the slot then drops it to 2.
    image.setSlotText(0, 5, u"de\0fg");
    EXPECT_EQ(image.slotAt(0, 5)->text(), u"de") << "a text ends at its first NUL";
    EXPECT_EQ(image.stringBytes(), 6u + 2u);
    image.releaseSlot(0, 5);
    EXPECT_TRUE(image.slotAt(0, 5)->isEmpty());
    EXPECT_EQ(image.stringBytes(), 2u);
}

TEST(ProfileImage, ReleasesEmptyEachBlockAndMayBeRepeated)
{
    ProfileImage image;
    ASSERT_EQ(image.createDefaultImage(), 1);
    image.setMacros({makeMacro(1)});
    image.setSlotText(0, 1, u"x");
    // A second round over blocks that are already empty must leave the same state, so each release
    // may be repeated.
    for (int round = 0; round < 2; ++round) {
        image.releaseStrings();
        image.releaseMacros();
        image.releaseHeader();
        EXPECT_EQ(image.stringBytes(), 0u);
        EXPECT_EQ(image.macroCount(), 0);
        EXPECT_FALSE(image.hasMainBlock());
        EXPECT_TRUE(image.slotAt(0, 1)->isEmpty());
    }
}

class StringOffsets : public ::testing::Test
{
protected:
    // Every case starts from the default image, so that recordAt gives a record.
    void SetUp() override { ASSERT_EQ(image.createDefaultImage(), 1); }

    // Sets a record's kind and value and the text of its slot. The value defaults to 0xDEAD, so a
    // record whose value is replaced by an offset visibly changes.
    void assign(int p, int i, AssignmentKind kind, std::u16string_view text, std::uint32_t value = 0xDEAD)
    {
        *image.recordAt(p, i) = {kind, 0, value, {}};
        image.setSlotText(p, i, text);
    }

    std::vector<std::uint8_t> refresh()
    {
        // The area is sized to exactly stringBytes; refreshStringOffsets fills it and rewrites the
        // record values.
        std::vector<std::uint8_t> area(image.stringBytes(), 0);
        image.refreshStringOffsets(area);
        return area;
    }

    ProfileImage image;
};

TEST_F(StringOffsets, ThreeCharacterTextTakesEightBytesAtOffsetZero)
{
    // "abc" is 3 units plus a terminator, 8 bytes in all, laid at offset 0, and that offset
    // becomes the record's value.
    assign(0, 5, AssignmentKind::TextBlock, u"abc");
    EXPECT_EQ(image.stringBytes(), 8u);
    EXPECT_EQ(refresh(), (std::vector<std::uint8_t>{'a', 0, 'b', 0, 'c', 0, 0, 0}));
    EXPECT_EQ(image.recordAt(0, 5)->value, 0u);
}

TEST_F(StringOffsets, TextsFollowEachOtherInRecordOrderAcrossAreas)
{
    // Texts are placed in order of the overall record number, area × 512 + index, not in the order
    // they were assigned. Record 300's "hi" goes at 0 (6 bytes), record 513's "" at 6 (2 bytes)
    // and record 1024's "/bin/x" at 8 (14 bytes), ending at 22. LaunchProgram records get offsets
    // just as TextBlock records do.
    assign(2, 0, AssignmentKind::LaunchProgram, u"/bin/x"); // record 1024
    assign(0, 300, AssignmentKind::TextBlock, u"hi");       // record 300
    assign(1, 1, AssignmentKind::TextBlock, u"");           // record 513
    const std::vector<std::uint8_t> area = refresh();

    EXPECT_EQ(image.recordAt(0, 300)->value, 0u);
    EXPECT_EQ(image.recordAt(1, 1)->value, 6u);
    EXPECT_EQ(image.recordAt(2, 0)->value, 8u);
    ASSERT_EQ(area.size(), 22u);
    EXPECT_EQ(loadLe16(&area[8]), u'/');
    EXPECT_EQ(loadLe16(&area[20]), 0);
}

TEST_F(StringOffsets, SkipsEmptySlotsOtherKindsAndTextsThatNoLongerFit)
{
    assign(0, 1, AssignmentKind::TextBlock, u"", 77);
    image.releaseSlot(0, 1); // a text block without its text keeps its old value
    assign(0, 2, AssignmentKind::Key, u"zz", 0x1E);
    assign(0, 3, AssignmentKind::TextBlock, u"long text", 55);
    assign(0, 4, AssignmentKind::TextBlock, u"ok", 66);
    // Say the area is smaller than the slots need: the long text no longer
    // fits, the next one still does.
    image.setStringBytes(6);

    // With 6 bytes available, "long text" needs 20, so it is skipped and keeps its value 55, while
    // "ok" needs 6 and takes offset 0. The text block with a released slot and the Key record both
    // keep their values.
    const std::vector<std::uint8_t> area = refresh();

    EXPECT_EQ(image.recordAt(0, 1)->value, 77u);
    EXPECT_EQ(image.recordAt(0, 2)->value, 0x1Eu);
    EXPECT_EQ(image.recordAt(0, 3)->value, 55u);
    EXPECT_EQ(image.recordAt(0, 4)->value, 0u);
    EXPECT_EQ(area, (std::vector<std::uint8_t>{'o', 0, 'k', 0, 0, 0}));
}

TEST_F(StringOffsets, NeverWritesPastTheGivenArea)
{
    assign(0, 0, AssignmentKind::TextBlock, u"abcdef");
    std::vector<std::uint8_t> area(20, 0xAA);
    // "abcdef" needs 14 bytes but the span has only 8, so the call gives 0. The whole buffer keeps
    // 0xAA, including the bytes past the span.
    EXPECT_EQ(image.refreshStringOffsets(std::span(area).first(8)), 0u);
    EXPECT_TRUE(std::all_of(area.begin(), area.end(), [](std::uint8_t b) { return b == 0xAA; }));
}

class Snapshot : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The edit image gets two macros with ids 8 and 3, the text "abc" on text-block record (1,
        // 9), and a PlayMacro record at (0, 30) whose value is 3.
        ProfileImage& edit = images.editImage();
        ASSERT_EQ(edit.createDefaultImage(), 1);
        MacroRecord m = makeMacro(3);
        m.setName(u"M");
        m.eventCount = 1;
        m.events[0] = {20, 0x1E, KeyDirection::Down};
        edit.setMacros({makeMacro(8), m});
        *edit.recordAt(1, 9) = {AssignmentKind::TextBlock, 0, 999, {}};
        edit.setSlotText(1, 9, u"abc");
        *edit.recordAt(0, 30) = {AssignmentKind::PlayMacro, 1, 3, {}};
    }

    ProfileImages images;
};

TEST_F(Snapshot, CopiesTheEditImageAndLaysOutItsStrings)
{
    int calls = 0;
    // takeSnapshot calls the encoder once and gives back its result.
    const int result = images.takeSnapshot([&](const ApplySnapshot& s) {
        ++calls;
        EXPECT_EQ(s.macroCount(), 2);
        EXPECT_EQ(s.macros[1].name(), u"M");
        EXPECT_EQ(s.macros[1].events[0].key, 0x1E);
        EXPECT_EQ(*s.recordAt(0, 30), (KeyAssignment{AssignmentKind::PlayMacro, 1, 3, {}}));
        EXPECT_EQ(s.stringArea, (std::vector<std::uint8_t>{'a', 0, 'b', 0, 'c', 0, 0, 0}));
        const ImageHeader& h = s.mainBlock->header;
        EXPECT_EQ(h.macroCount, 2);
        EXPECT_EQ(h.stringBytes, 8u);
        // The snapshot's header counts the main block, both 16512-byte macros and 8 string bytes:
        // 32832 + 33024 + 8 = 65864, with a freshly computed checksum.
        EXPECT_EQ(h.totalSize, 32832u + 2 * 16512 + 8);
        EXPECT_EQ(h.headerSum, h.computeSum());
        return 7;
    });
    EXPECT_EQ(result, 7);
    EXPECT_EQ(calls, 1);
    // The offsets are stored in the edit image; its header is left alone.
    EXPECT_EQ(images.editImage().recordAt(1, 9)->value, 0u);
    EXPECT_EQ(images.editImage().mainBlock()->header.macroCount, 0);
}

TEST_F(Snapshot, EncoderRunsUnderBothLocksAndMayLookUpMacrosAgain)
{
    const int result = images.takeSnapshot([&](const ApplySnapshot&) {
        // Another thread can take neither lock while the snapshot is handed over.
        auto other = std::async(std::launch::async, [&] {
            // While the encoder runs, try_lock fails for both locks from another thread. Any lock
            // that was taken is released before returning, so the check cannot leave a lock held.
            const bool image = images.imageLock().try_lock();
            const bool snapshot = images.snapshotLock().try_lock();
            if (image)
                images.imageLock().unlock();
            if (snapshot)
                images.snapshotLock().unlock();
            return image || snapshot;
        });
        EXPECT_FALSE(other.get());
        // The encoder can call macroIndexOfId without blocking; id 3 is found at index 1.
        return images.macroIndexOfId(3) == 1 ? 1 : 0;
    });
    EXPECT_EQ(result, 1);
    // Both locks are free again afterwards.
    auto other = std::async(std::launch::async, [&] {
        // These blocking locks succeed only if takeSnapshot released both locks.
        std::scoped_lock a(images.imageLock());
        std::scoped_lock b(images.snapshotLock());
        return true;
    });
    EXPECT_TRUE(other.get());
}

TEST_F(Snapshot, IsRebuiltFromScratchEachTime)
{
    // An empty encoder is accepted. The second snapshot must show the emptied macros and strings,
    // not what the first snapshot held.
    images.takeSnapshot({});
    images.editImage().setMacros({});
    images.editImage().releaseStrings();
    images.takeSnapshot([](const ApplySnapshot& s) {
        EXPECT_EQ(s.macroCount(), 0);
        EXPECT_TRUE(s.stringArea.empty());
        return 1;
    });
}

TEST_F(Snapshot, WithoutBlockOneFailsBeforeTheEncoder)
{
    images.editImage().releaseHeader();
    bool called = false;
    // Without a main block, takeSnapshot gives 0, the encoder is never called and the snapshot has
    // no records.
    EXPECT_EQ(images.takeSnapshot([&](const ApplySnapshot&) { return called = true, 1; }), 0);
    EXPECT_FALSE(called);
    EXPECT_EQ(images.snapshot().recordAt(0, 0), nullptr);
}

TEST_F(Snapshot, ReleaseAllEmptiesBothImages)
{
    images.takeSnapshot({});
    // releaseAll clears the edit image's blocks as well as the snapshot's main block and macros.
    images.releaseAll();
    EXPECT_FALSE(images.editImage().hasMainBlock());
    EXPECT_EQ(images.editImage().macroCount(), 0);
    EXPECT_EQ(images.editImage().stringBytes(), 0u);
    EXPECT_EQ(images.snapshot().mainBlock, nullptr);
    EXPECT_EQ(images.snapshot().macroCount(), 0);
}
