/*
 * Tests how a 64-byte command report is framed. Byte 0 holds 0x04, bytes 1-2 hold a checksum low
 * byte first, byte 3 the command, byte 4 the length, bytes 5-6 the address low byte first, and up
 * to 56 data bytes follow from byte 8. fromBytes pads or cuts raw input to the report size. A last
 * test pins some slots of the built-in default key map.
 */
#include "device/commandreport.h"
#include "device/defaultkeymap.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using tesmarin::device::CommandReport;

TEST(CommandReport, RequestIsFramedWithChecksumOverBytesThreeToEnd)
{
    const std::vector<std::uint8_t> data = {0x11, 0x22, 0x33};
    const CommandReport report(0x08, 3, 0x0438, data);
    const auto& b = report.bytes();
    EXPECT_EQ(b[0], 0x04);
    EXPECT_EQ(b[3], 0x08);
    EXPECT_EQ(b[4], 3);
    EXPECT_EQ(b[5], 0x38); // address low byte first
    EXPECT_EQ(b[6], 0x04);
    EXPECT_EQ(b[7], 0x00);
    EXPECT_EQ(b[8], 0x11);
    EXPECT_EQ(b[10], 0x33);
    EXPECT_TRUE(std::all_of(b.begin() + 11, b.end(), [](std::uint8_t v) { return v == 0; }));
    // 0x08 + 3 + 0x38 + 0x04 + 0x11 + 0x22 + 0x33 adds up to 173 (0xAD), so byte 1 holds 0xAD and
    // byte 2 holds 0.
    const unsigned sum = 0x08 + 3 + 0x38 + 0x04 + 0x11 + 0x22 + 0x33;
    EXPECT_EQ(b[1], sum & 0xFF);
    EXPECT_EQ(b[2], sum >> 8);
    EXPECT_TRUE(report.checksumMatches());
}

TEST(CommandReport, ChecksumIgnoresReportIdAndItself)
{
    CommandReport report;
    report.bytes().fill(0xFF);
    const std::uint16_t all = report.computeChecksum();
    // All 64 bytes are 0xFF, but only bytes 3 to 63 count: 61 × 255 = 15555. Bytes 0 to 2 can
    // change without moving the sum.
    EXPECT_EQ(all, 61 * 0xFF); // bytes 3-63
    report.bytes()[0] = 0x00;
    report.bytes()[1] = 0x12;
    report.bytes()[2] = 0x34;
    EXPECT_EQ(report.computeChecksum(), all);
    report.bytes()[63] = 0x00;
    EXPECT_EQ(report.computeChecksum(), all - 0xFF);
}

TEST(CommandReport, ShortInputIsPaddedAndLongInputCut)
{
    const std::vector<std::uint8_t> shortInput = {0x04, 0x01, 0x02, 0x03, 0x30, 0, 0, 0};
    const CommandReport padded = CommandReport::fromBytes(shortInput);
    EXPECT_TRUE(std::equal(shortInput.begin(), shortInput.end(), padded.bytes().begin()));
    EXPECT_TRUE(
        std::all_of(padded.bytes().begin() + 8, padded.bytes().end(), [](std::uint8_t v) { return v == 0; }));

    std::vector<std::uint8_t> longInput(100);
    // The bytes run 0 to 99, so the cut report must hold exactly 0 to 63.
    std::iota(longInput.begin(), longInput.end(), std::uint8_t(0));
    const CommandReport cut = CommandReport::fromBytes(longInput);
    EXPECT_TRUE(std::equal(cut.bytes().begin(), cut.bytes().end(), longInput.begin()));
}

TEST(CommandReport, DataLongerThanFiftySixBytesIsCut)
{
    std::vector<std::uint8_t> data(80, 0xAB);
    // 80 data bytes are offered; only the first 56 fit after the 8 header bytes.
    const CommandReport report(0x0A, 56, 0, data);
    EXPECT_EQ(report.data().size(), 56u);
    EXPECT_EQ(report.data()[55], 0xAB);
}

TEST(DefaultKeyMap, BuiltInCopyHasTheKnownSlots)
{
    const auto& map = tesmarin::device::builtInDefaultKeyMap();
    // Each slot takes three consecutive bytes, so slot s starts at byte 3 × s.
    auto slot = [&](int s) { return std::vector<int>{map[3 * s], map[3 * s + 1], map[3 * s + 2]}; };
    EXPECT_EQ(slot(0), (std::vector<int>{0x05, 0x00, 0x00}));
    EXPECT_EQ(slot(6), (std::vector<int>{0x00, 0x00, 0x00}));
    EXPECT_EQ(slot(8), (std::vector<int>{0x02, 0x02, 0x29}));
    EXPECT_EQ(slot(13), (std::vector<int>{0x02, 0x01, 0x01}));
    EXPECT_EQ(slot(53), (std::vector<int>{0x05, 0x02, 0x02}));
    EXPECT_EQ(slot(54), slot(105)); // '=' sits in two slots
    EXPECT_EQ(slot(107), (std::vector<int>{0x02, 0x02, 0x31}));
}
