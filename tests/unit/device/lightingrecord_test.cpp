/*
 * Checks the lighting helpers against fixed byte positions. LightingRecord reads and writes named
 * fields and five colours inside a ProfileParams copy. maskBitOf and keyColourOffset turn an LED,
 * or a slot and byte, into a place in a mask or in the key-colour block, and modeListOf cuts the
 * mode list out of the settings. Buffers are filled with counting values so that each getter's
 * result shows which offset it read.
 */
#include "device/lightingrecord.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace tesmarin::device;

TEST(LightingRecord, EveryFieldIsReadFromItsOffset)
{
    ProfileParams bytes{};
    // Each getter's result minus 100 is its offset: reportRate gives 115, so it reads byte 15.
    std::iota(bytes.begin(), bytes.end(), std::uint8_t(100)); // byte i holds 100 + i
    const LightingRecord record(bytes);
    EXPECT_EQ(record.mode(), 100);
    EXPECT_EQ(record.brightness(), 101);
    EXPECT_EQ(record.speed(), 102);
    EXPECT_EQ(record.userSlot(), 103);
    EXPECT_EQ(record.direction(), 104);
    EXPECT_EQ(record.reportRate(), 115);
    EXPECT_EQ(record.tool(), 116);
    EXPECT_EQ(record.colourChoice(), 117);
    EXPECT_EQ(record.mode7MultiColour(), 118);
    EXPECT_EQ(record.triggerKind(), 119);
    EXPECT_EQ(record.colour4MultiColour(), 128);
    EXPECT_EQ(record.colour5MultiColour(), 133);
    // Each pair is a colour number and its first byte plus 100. Colour 4 is read from bytes 25 to
    // 27 and colour 5 from 30 to 32, so the colours are not evenly spaced.
    const std::pair<int, int> colours[] = {{1, 105}, {2, 109}, {3, 112}, {4, 125}, {5, 130}};
    for (const auto& [number, first] : colours) {
        EXPECT_EQ(record.colour(number),
                  (Rgb{std::uint8_t(first), std::uint8_t(first + 1), std::uint8_t(first + 2)}))
            << "colour " << number;
    }
    // Only colour numbers 1 to 5 exist; 0 and 6 give an empty result instead of reading outside
    // the record.
    EXPECT_FALSE(record.colour(0));
    EXPECT_FALSE(record.colour(6));
}

TEST(LightingRecord, WritesChangeOnlyTheirFieldAndKeepEveryOtherByte)
{
    ProfileParams bytes{};
    // Byte i starts as i + 1, so a write to a wrong byte shows up in the whole-array compare
    // below.
    std::iota(bytes.begin(), bytes.end(), std::uint8_t(1));
    LightingRecord record(bytes);
    ASSERT_TRUE(record.setColour(4, Rgb{0xA1, 0xA2, 0xA3}));
    record.setByte(LightingRecord::kSpeedOffset, 0xEE);
    record.setByte(LightingRecord::kSize, 0x99); // past the end: ignored
    // A refused colour number returns false and leaves every byte untouched.
    EXPECT_FALSE(record.setColour(6, Rgb{1, 1, 1}));

    ProfileParams expected = bytes;
    // Colour 4 lies at bytes 25 to 27, as the read check shows, and kSpeedOffset is byte 2.
    expected[25] = 0xA1;
    expected[26] = 0xA2;
    expected[27] = 0xA3;
    expected[2] = 0xEE;
    EXPECT_EQ(record.bytes(), expected);
}

TEST(LightingRecord, ResetRecordReadsAsTheResetLighting)
{
    ProfileParams bytes{};
    std::copy(kLightingResetRecord.begin(), kLightingResetRecord.end(), bytes.begin());
    const LightingRecord record(bytes);
    EXPECT_EQ(record.mode(), 5);
    EXPECT_EQ(record.brightness(), 3);
    EXPECT_EQ(record.speed(), 1);
    EXPECT_EQ(record.userSlot(), 0);
    EXPECT_EQ(record.direction(), 255);
    EXPECT_EQ(record.reportRate(), 0);
    // Byte 8 sits between colour 1 and colour 2 and has no getter, so it is checked through
    // bytes().
    EXPECT_EQ(record.bytes()[8], 0x08);
    EXPECT_EQ(record.colour(1), (Rgb{0xFF, 0x00, 0x00}));
    EXPECT_EQ(record.colour(2), (Rgb{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(record.colour(3), (Rgb{0xFF, 0x00, 0x00}));
    EXPECT_EQ(record.colour(4), (Rgb{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(record.colour(5), (Rgb{0xFF, 0xFF, 0xFF}));
}

TEST(LightingRecord, MaskBitOfAnLed)
{
    struct Case
    {
        std::size_t led;
        std::optional<MaskBit> bit;
    };
    // An LED's bit is in byte led / 8, at bit 1 << (led % 8): LED 45 gives byte 5 and 1 << 5 =
    // 0x20. From LED 144 on there is no bit, so the mask spans 18 bytes.
    const Case cases[] = {
        {0, MaskBit{0, 0x01}},    {7, MaskBit{0, 0x80}}, {8, MaskBit{1, 0x01}}, {45, MaskBit{5, 0x20}},
        {143, MaskBit{17, 0x80}}, {144, std::nullopt},   {255, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(maskBitOf(c.led), c.bit) << "LED " << c.led;
}

TEST(LightingRecord, KeyColourOffsetStaysInsideTheBlock)
{
    // The offset is slot * 18 + byte: slot 2, byte 5 gives 41, and slot 9, byte 17 gives 179, the
    // last byte of the 180-byte block. Slot 10 or byte 18 give nothing.
    EXPECT_EQ(keyColourOffset(2, 5), 41u);
    EXPECT_EQ(keyColourOffset(9, 17), 179u);
    EXPECT_FALSE(keyColourOffset(10, 0));
    EXPECT_FALSE(keyColourOffset(0, 18));
}

TEST(LightingRecord, DefaultMasksLieSlotBySlotInTheBlock)
{
    const KeyColourMap block = defaultKeyColourMap();
    // The literal 18 here ties kKeyColourSlotSize to 18 bytes, the same step keyColourOffset uses.
    for (std::size_t slot = 0; slot < kKeyColourSlots; ++slot)
        for (std::size_t byte = 0; byte < kKeyColourSlotSize; ++byte)
            ASSERT_EQ(block[slot * 18 + byte], kDefaultKeyMasks[slot][byte]) << slot << ":" << byte;
    // Slots 5-9 each light one key, a byte further along per slot.
    for (std::size_t slot = 5; slot < kKeyColourSlots; ++slot)
        EXPECT_EQ(block[slot * 18 + slot + 1], 0x02) << slot;
    // Byte 18 is the first byte of slot 1.
    EXPECT_EQ(block[18], 0x35);
}

TEST(LightingRecord, ModeListIsTheSettingsBytesSixteenOn)
{
    SettingsBlock settings{};
    settings[16] = 5;
    settings[17] = 1;
    settings[47] = kUserMode;
    settings[15] = 9; // not part of the list
    // The list is settings bytes 16 to 47, so modes[31] is settings[47] and byte 15 never enters
    // it.
    const ModeList modes = modeListOf(settings);
    EXPECT_EQ(modes[0], 5);
    EXPECT_EQ(modes[31], kUserMode);
    EXPECT_TRUE(modeListHas(modes, kUserMode));
    EXPECT_FALSE(modeListHas(modes, 9));
    EXPECT_FALSE(modeListHas(modes, 0)); // empty slots are no mode
}
