/*
 * Tests CommandSet against an EmulatedLink holding an emulated keyboard. Each test runs commands,
 * then checks the returned status, the reports the keyboard received and the emulated memory.
 * Large transfers go out in pieces of up to 56 bytes, and pieces reduces each received report to
 * its address and length for comparison. A FaultPlan makes the link reject sends, drop replies or
 * refuse commands, and FakeDeviceClock records the sleeps and waits the commands make.
 */
#include "device/emulatedlink.h"
#include "device/fakedeviceclock.h"
#include "device/lightingrecord.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace tesmarin;
using namespace tesmarin::device;
using emulator::FaultPlan;
using emulator::MemoryArea;
using std::chrono::milliseconds;
using testsupport::EmulatedLink;
using testsupport::FakeDeviceClock;

namespace {

struct Piece
{
    int address;
    int length;
    bool operator==(const Piece&) const = default;
};

// Drops everything but address and length, so tests can compare pieces without the data bytes.
std::vector<Piece> piecesOf(const std::vector<CommandReport>& reports)
{
    std::vector<Piece> pieces;
    for (const CommandReport& r : reports)
        pieces.push_back({r.address(), r.length()});
    return pieces;
}

// Splits size bytes from base into 56-byte pieces with a shorter last one. For 324 that is five
// pieces of 56 and one of 44.
std::vector<Piece> expectedPieces(int base, int size)
{
    std::vector<Piece> pieces;
    for (int offset = 0; offset < size; offset += 56)
        pieces.push_back({base + offset, std::min(56, size - offset)});
    return pieces;
}

// Bytes count up from start and wrap past 255, so each area has a recognisable content.
std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t start)
{
    std::vector<std::uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), start);
    return bytes;
}

} // namespace

TEST(CommandSet, KeyMapsAreMovedInSixPiecesAtTheirProfileAddress)
{
    EmulatedLink k;
    KeyMap written{};
    const auto bytes = pattern(kKeyMapSize, 7);
    std::copy(bytes.begin(), bytes.end(), written.begin());
    ASSERT_EQ(k.commands().writeKeyMap(2, written), CommandOk);
    // Profile 2's map starts at address 1024 and its 324 bytes go in the six pieces traced in
    // expectedPieces.
    const auto pieces = piecesOf(k.received(command::kWriteKeyMap));
    EXPECT_EQ(pieces,
              (std::vector<Piece>{{1024, 56}, {1080, 56}, {1136, 56}, {1192, 56}, {1248, 56}, {1304, 44}}));
    EXPECT_EQ(k.keyboard.area(MemoryArea::KeyMap2), bytes);

    KeyMap read{};
    ASSERT_EQ(k.commands().readKeyMap(2, read), CommandOk);
    EXPECT_EQ(read, written);
    EXPECT_EQ(piecesOf(k.received(command::kReadKeyMap)), expectedPieces(1024, 324));

    // Profile 1 was never written, and it reads back as the built-in default map.
    ASSERT_EQ(k.commands().readKeyMap(1, read), CommandOk);
    EXPECT_EQ(read, builtInDefaultKeyMap());
}

TEST(CommandSet, MacroAreaAndDefaultKeyMapAreMovedFromAddressZero)
{
    EmulatedLink k;
    const auto area = pattern(8192, 1);
    ASSERT_EQ(k.commands().writeMacroArea(area), CommandOk);
    EXPECT_EQ(piecesOf(k.received(command::kWriteMacroArea)), expectedPieces(0, 8192));
    // 8192 bytes make 146 full pieces (8176 bytes) and one of 16, 147 in all.
    EXPECT_EQ(k.received(command::kWriteMacroArea).size(), 147u);
    EXPECT_EQ(k.keyboard.area(MemoryArea::MacroArea), area);

    std::vector<std::uint8_t> back(1000);
    ASSERT_EQ(k.commands().readMacroArea(back), CommandOk);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), area.begin()));
    // A 1000-byte read asks for 17 full pieces and one of 48 and never more than the buffer holds.
    EXPECT_EQ(piecesOf(k.received(command::kReadMacroArea)), expectedPieces(0, 1000));

    KeyMap defaults{};
    ASSERT_EQ(k.commands().readDefaultKeyMap(defaults), CommandOk);
    EXPECT_EQ(defaults, builtInDefaultKeyMap());
    EXPECT_EQ(piecesOf(k.received(command::kReadDefaultKeyMap)), expectedPieces(0, 324));
}

TEST(CommandSet, EmptyMacroTransferSendsNothing)
{
    EmulatedLink k;
    // Empty buffers end both calls with CommandOk before any report is built.
    EXPECT_EQ(k.commands().readMacroArea({}), CommandOk);
    EXPECT_EQ(k.commands().writeMacroArea({}), CommandOk);
    EXPECT_TRUE(k.received().empty());
}

TEST(CommandSet, FirstFailedPieceEndsTheTransferAndEarlierPiecesStay)
{
    EmulatedLink k; // capacity 8192: the last piece of 8200 bytes runs past it
    const auto area = pattern(8200, 3);
    EXPECT_EQ(k.commands().writeMacroArea(area), CommandRefusedOutOfRange);
    const auto pieces = piecesOf(k.received(command::kWriteMacroArea));
    // 146 pieces are stored, then the piece at 8176 with 24 bytes ends at 8200, past the 8192
    // bytes, and is refused on each of its three tries. The transfer stops there and does not undo
    // the stored pieces.
    ASSERT_EQ(pieces.size(), 146u + 3); // the refused piece was sent three times
    EXPECT_EQ(pieces.back(), (Piece{8176, 24}));
    const auto stored = k.keyboard.area(MemoryArea::MacroArea);
    EXPECT_TRUE(std::equal(stored.begin(), stored.begin() + 8176, area.begin()));
}

TEST(CommandSet, ParamsAndKeyColoursCopyAllFiftySixReplyBytes)
{
    EmulatedLink k;
    std::array<std::uint8_t, 56> buffer{};
    ASSERT_EQ(k.commands().readParams(buffer, 1, 0), CommandOk);
    // Only byte 0 was meant; the rest of the reply (zeros) is copied all the same.
    EXPECT_EQ(buffer[0], device::kLightingResetRecord[0]);
    EXPECT_EQ(k.received(command::kReadParams).at(0).length(), 1);

    buffer.fill(0xCC);
    // Address 84 is where the third params record starts in readLightingState's order, so byte 0
    // matches the reset record. Bytes from 42 on lie beyond the area.
    ASSERT_EQ(k.commands().readParams(buffer, 56, 84), CommandOk); // runs past the area: zeros
    EXPECT_EQ(buffer[0], device::kLightingResetRecord[0]);
    EXPECT_EQ(buffer[42], 0);
    EXPECT_EQ(buffer[55], 0);

    std::array<std::uint8_t, 20> small{};
    ASSERT_EQ(k.commands().readKeyColours(small, 54, 162, 2), CommandOk);
    // Profile 2's colours begin at 180 × 2, so offset 162 is sent as address 522.
    EXPECT_EQ(k.received(command::kReadKeyColours).back().address(), 180 * 2 + 162);
    // The buffer holds only 20 bytes while 54 are asked for.
    EXPECT_EQ(small[0], device::defaultKeyColourMap()[162]);

    const std::array<std::uint8_t, 1> bit = {0x5A};
    ASSERT_EQ(k.commands().writeKeyColours(bit, 18 * 3 + 2, 1), CommandOk);
    // Profile 1's colours start at 180, so offset 56 lands at 236.
    EXPECT_EQ(k.keyboard.area(MemoryArea::KeyColours)[180 + 18 * 3 + 2], 0x5A);
}

TEST(CommandSet, StatusesOfFailures)
{
    struct Case
    {
        const char* name;
        FaultPlan faults;
        bool unplugged;
        CommandStatus expected;
    };
    // One rejected send is enough to fail, while replies must be dropped three times, and refusals
    // made three times, before the command gives up. The refusal byte 0xFF gives
    // CommandRefusedUnknown and 0xFE gives CommandRefusedOutOfRange.
    const Case cases[] = {
        {"answered", {}, false, CommandOk},
        {"no keyboard", {}, true, CommandNoKeyboard},
        {"send refused", FaultPlan{.rejectedSends = 1}, false, CommandSendRefused},
        {"no reply", FaultPlan{.droppedReplies = 3}, false, CommandNoReply},
        {"refused 0xFF", FaultPlan{.refusals = 3, .refusalStatus = 0xFF}, false, CommandRefusedUnknown},
        {"refused 0xFE", FaultPlan{.refusals = 3, .refusalStatus = 0xFE}, false, CommandRefusedOutOfRange},
    };
    for (const Case& c : cases) {
        // The dropped-reply case gets a 20 ms clock setting instead of 1000 ms.
        FakeDeviceClock clock(milliseconds(c.faults.droppedReplies ? 20 : 1000));
        EmulatedLink k(clock);
        if (c.unplugged) {
            // waitIdle lets the unplugging take effect before faults are set and the command is
            // sent.
            k.service.unplug();
            k.service.waitIdle();
        }
        k.service.setFaults(c.faults);
        SettingsBlock settings{};
        EXPECT_EQ(k.commands().readSettings(settings), c.expected) << c.name;
    }
}

TEST(CommandSet, KeyboardRefusalOfABadAddress)
{
    EmulatedLink k;
    const std::array<std::uint8_t, 2> bytes = {1, 2};
    // Two bytes at 125 run past the params area and the keyboard refuses them.
    EXPECT_EQ(k.commands().writeParams(bytes, 125), CommandRefusedOutOfRange);
    std::array<std::uint8_t, 56> buffer{};
    EXPECT_EQ(k.commands().readKeyColours(buffer, 1, 180, 2), CommandRefusedOutOfRange); // address 540
}

TEST(CommandSet, ProfileOutsideZeroToTwoSendsNothing)
{
    EmulatedLink k;
    KeyMap map{};
    EXPECT_EQ(k.commands().readKeyMap(3, map), CommandBadProfile);
    EXPECT_EQ(k.commands().writeKeyMap(-1, map), CommandBadProfile);
    EXPECT_EQ(k.commands().setActiveProfile(3), CommandBadProfile);
    EXPECT_EQ(k.commands().setActiveProfile(-1), CommandBadProfile);
    std::array<std::uint8_t, 56> buffer{};
    EXPECT_EQ(k.commands().readKeyColours(buffer, 54, 0, 3), CommandBadProfile);
    // A bad profile is caught before anything is sent, so the emulated keyboard received no
    // report.
    EXPECT_TRUE(k.received().empty());
}

TEST(CommandSet, ActiveProfileIsCachedUntilAWriteFails)
{
    EmulatedLink k;
    EXPECT_EQ(k.commands().activeProfile(), 0);
    EXPECT_EQ(k.commands().activeProfile(), 0);
    // The first activeProfile reads the settings; later calls answer from the cache.
    EXPECT_EQ(k.received(command::kReadSettings).size(), 1u); // asked once

    ASSERT_EQ(k.commands().setActiveProfile(2), CommandOk);
    EXPECT_EQ(k.keyboard.memory().settings[kActiveProfileOffset], 2);
    // setActiveProfile writes the whole settings block back, changing only the profile byte.
    EXPECT_EQ(k.keyboard.memory().settings[kMacroCapacityOffset], 64); // the rest written back unchanged
    const auto readsBefore = k.received(command::kReadSettings).size();
    EXPECT_EQ(k.commands().activeProfile(), 2);
    EXPECT_EQ(k.received(command::kReadSettings).size(), readsBefore);

    // The keyboard refuses the write: the profile is unknown and asked for again.
    k.service.setFaults(
        FaultPlan{.refusals = 3, .refusalStatus = 0xFE, .refusedCommand = command::kWriteSettings});
    EXPECT_EQ(k.commands().setActiveProfile(1), CommandRefusedOutOfRange);
    // A refused write drops the cache, so this call reads the settings again and finds the
    // keyboard still on 2.
    EXPECT_EQ(k.commands().activeProfile(), 2);
    EXPECT_EQ(k.received(command::kReadSettings).size(), readsBefore + 2);
}

TEST(CommandSet, FailedReadLeavesTheCachedProfile)
{
    EmulatedLink k;
    ASSERT_EQ(k.commands().setActiveProfile(1), CommandOk);
    k.service.unplug();
    k.service.waitIdle();
    EXPECT_EQ(k.commands().setActiveProfile(2), CommandNoKeyboard);
    // CommandNoKeyboard leaves the cache as it was, unlike the refused write above. Only
    // forgetActiveProfile clears it, and with no keyboard the fresh read yields -1.
    EXPECT_EQ(k.commands().activeProfile(), 1);
    k.commands().forgetActiveProfile();
    EXPECT_EQ(k.commands().activeProfile(), -1);
}

// The settings come from the keyboard: a profile byte outside 0-2 is its
// fault. The profile is unknown, and asked for again rather than cached.
TEST(CommandSet, ActiveProfileOutsideZeroToTwoIsUnknown)
{
    for (const int reported : {3, 0x80, 0xFF}) {
        EmulatedLink k;
        emulator::KeyboardMemory memory = k.keyboard.memory();
        memory.settings[kActiveProfileOffset] = std::uint8_t(reported);
        k.keyboard.setMemory(memory);
        EXPECT_EQ(k.commands().activeProfile(), -1) << reported;
        EXPECT_EQ(k.commands().activeProfile(), -1) << reported;
        // Two calls, two reads: an out-of-range profile is never put in the cache.
        EXPECT_EQ(k.received(command::kReadSettings).size(), 2u) << reported;
        EXPECT_EQ(activeProfileOf(memory.settings), -1) << reported;
    }
    SettingsBlock settings{};
    for (const int profile : {0, 1, 2}) {
        settings[kActiveProfileOffset] = std::uint8_t(profile);
        EXPECT_EQ(activeProfileOf(settings), profile);
    }
}

TEST(CommandSet, KnownModesAreOneToTwentyEightAndTheUserMode)
{
    const struct
    {
        int id;
        bool known;
    } cases[] = {{0, false}, {1, true}, {28, true}, {29, false}, {253, false}, {254, true}, {255, false}};
    for (const auto& c : cases)
        EXPECT_EQ(isKnownMode(c.id), c.known) << c.id;
}

TEST(CommandSet, LedStatusGoesToTheLedCollection)
{
    EmulatedLink k;
    LedStatus status;
    status.toggleBank();
    // The LED status goes out without a command report and returns a positive count. Toggling the
    // bank twice restores the second byte, while the first stays the same.
    EXPECT_GT(k.commands().writeLedStatus(status), 0);
    EXPECT_EQ(k.keyboard.memory().ledStatus.bytes, (std::array<std::uint8_t, 2>{0x05, 0x03}));
    status.toggleBank();
    EXPECT_GT(k.commands().writeLedStatus(status), 0);
    EXPECT_EQ(k.keyboard.memory().ledStatus.bytes, (std::array<std::uint8_t, 2>{0x05, 0x02}));
    EXPECT_TRUE(k.received().empty()); // no command report
}

TEST(CommandSet, LightingStateIsReadInTheSessionOrder)
{
    EmulatedLink k;
    auto colours = k.keyboard.area(MemoryArea::KeyColours);
    // Profile 1's colours, at 180 to 359, become 1 to 180, so any copy from the wrong offset or
    // missing byte shows.
    for (std::size_t i = 0; i < 180; ++i)
        colours[180 + i] = std::uint8_t(i + 1);
    k.keyboard.setArea(MemoryArea::KeyColours, colours);

    LightingState state;
    // Filled with 0xEE so that any colour byte the read leaves alone fails the check below.
    state.keyColours.fill(0xEE);
    ASSERT_EQ(k.commands().readLightingState(1, KeyColourReading::Read, state), CommandOk);

    std::vector<std::pair<int, Piece>> sent;
    for (const CommandReport& r : k.received())
        sent.push_back({r.command(), {r.address(), r.length()}});
    // The session order is one 48-byte read at 0, a report with no address or length, and four
    // 54-byte colour pieces from 180. Those 216 bytes cover the profile's 180. Three 56-byte
    // params reads at 0, 42 and 84 follow, then a closing report with no address or length.
    const std::vector<std::pair<int, Piece>> expected = {
        {0x03, {0, 48}},   {0x01, {0, 0}},  {0x10, {180, 54}}, {0x10, {234, 54}}, {0x10, {288, 54}},
        {0x10, {342, 54}}, {0x05, {0, 56}}, {0x05, {42, 56}},  {0x05, {84, 56}},  {0x02, {0, 0}},
    };
    EXPECT_EQ(sent, expected);
    for (std::size_t i = 0; i < 180; ++i)
        ASSERT_EQ(state.keyColours[i], std::uint8_t(i + 1)) << i;
    EXPECT_EQ(state.settings[kMacroCapacityOffset], 64);
    for (const ProfileParams& params : state.params)
        EXPECT_TRUE(std::equal(device::kLightingResetRecord.begin(), device::kLightingResetRecord.end(),
                               params.begin()));
}

TEST(CommandSet, LightingStateUnchangedWhenTheSettingsCannotBeRead)
{
    EmulatedLink k;
    k.service.unplug();
    k.service.waitIdle();
    LightingState state;
    state.params[0].fill(0x77);
    // The settings read fails first, and readLightingState returns before it touches state, so the
    // 0x77 bytes survive.
    EXPECT_EQ(k.commands().readLightingState(0, KeyColourReading::Skip, state), CommandNoKeyboard);
    EXPECT_EQ(state.params[0][0], 0x77);
}

TEST(CommandSet, EndSessionPausesFirst)
{
    FakeDeviceClock clock(milliseconds(1000));
    EmulatedLink k(clock);
    EXPECT_EQ(k.commands().beginSession(), CommandOk);
    EXPECT_TRUE(clock.sleeps().empty());
    EXPECT_EQ(k.commands().endSession(), CommandOk);
    // Only endSession sleeps, once, for 10 ms; beginSession does not.
    EXPECT_EQ(clock.sleeps(), std::vector<milliseconds>{milliseconds(10)});
}

TEST(CommandSet, BootModeRequestIsHandedOverWithoutWaiting)
{
    FakeDeviceClock clock(milliseconds(1000));
    EmulatedLink k(clock);
    // The request is handed to the link and counted as 1 without any wait on the clock.
    EXPECT_EQ(k.commands().enterBootMode(), 1);
    EXPECT_EQ(clock.waits(), 0);
    k.service.waitIdle();
    const auto sent = k.received();
    ASSERT_EQ(sent.size(), 1u);
    const auto& raw = sent[0].bytes();
    EXPECT_EQ(raw[0], 0x04);
    EXPECT_EQ(raw[3], 0xEE);
    EXPECT_EQ(raw[4], 0xEE);
    // This report leaves bytes 1 and 2 at zero instead of carrying a checksum.
    EXPECT_EQ(raw[1], 0); // no checksum
    EXPECT_TRUE(k.keyboard.isInBootMode());
    EXPECT_EQ(k.link.connection().deviceCount(), 0); // the keyboard restarted into its loader

    // After the keyboard has left, no device takes the request and the count is 0.
    EXPECT_EQ(k.commands().enterBootMode(), 0); // nothing there to take it
}
