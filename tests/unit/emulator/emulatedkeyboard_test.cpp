/*
 * Tests the emulated keyboard, which answers command reports from an in-memory KeyboardMemory.
 * Covered are factory contents, reply framing, refusal statuses, reads that run off an area,
 * settings writes, boot mode, and saving memory to a JSON state file. ask passes one report to
 * handle and returns its reply. Writes outside a session are saved at once, writes inside one when
 * it ends or the keyboard is destroyed, and a state file that fails to load is neither used nor
 * overwritten.
 */
#include "device/lightingrecord.h"
#include "emulator/emulatedkeyboard.h"
#include "emulator/statefile.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace tesmarin;
using device::CommandReport;
using emulator::EmulatedKeyboard;
using emulator::KeyboardMemory;
using emulator::MemoryArea;
namespace command = device::command;

namespace {

CommandReport ask(EmulatedKeyboard& keyboard, const CommandReport& request)
{
    const emulator::ReportOutcome outcome = keyboard.handle(request.bytes());
    // A missing reply fails the check and yields an empty report, so callers' checks fail instead
    // of crashing.
    EXPECT_TRUE(outcome.reply.has_value());
    return outcome.reply.value_or(CommandReport());
}

} // namespace

TEST(EmulatedKeyboard, FactoryDefaults)
{
    const KeyboardMemory m = KeyboardMemory::factoryDefaults();
    EXPECT_EQ(m.settings[10], 0);
    // Byte 11 holds the macro capacity, 64, and the macro area is 64 × 128 = 8192 bytes.
    EXPECT_EQ(m.settings[11], 64);
    EXPECT_EQ(m.macroArea.size(), 8192u);
    const std::vector<std::uint8_t> emptyArea = {0xAA, 0x55, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00,
                                                 0,    0,    0,    0,    0,    0,    0,    0};
    EXPECT_TRUE(std::equal(emptyArea.begin(), emptyArea.end(), m.macroArea.begin()));
    EXPECT_EQ(m.settings[16], 1);
    EXPECT_EQ(m.settings[16 + 27], 28);
    EXPECT_EQ(m.settings[16 + 28], 254);
    EXPECT_EQ(m.settings[47], 0);
    // Each of the three profiles has 42 parameter bytes and a 180-byte key-colour block. Params
    // byte 8 and slot 9's byte 10 match the lighting reset record and the default masks.
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(m.params[42 * p + 0], 5); // mode 5
        EXPECT_EQ(m.params[42 * p + 8], 8);
        EXPECT_EQ(m.params[42 * p + 41], 0);
        EXPECT_EQ(m.keyColours[180 * p + 1], 0x08);           // slot 0
        EXPECT_EQ(m.keyColours[180 * p + 18 * 9 + 10], 0x02); // slot 9
        EXPECT_EQ(m.keyMaps[p], device::builtInDefaultKeyMap());
    }
    EXPECT_EQ(m.ledStatus.bytes, (std::array<std::uint8_t, 2>{0x05, 0x02}));
}

TEST(EmulatedKeyboard, RepliesAreFramedAndEchoTheRequest)
{
    EmulatedKeyboard keyboard;
    // Key maps lie 512 bytes apart, so address 512 + 56 is byte 56 of the second map, which starts
    // as the built-in map.
    const CommandReport reply = ask(keyboard, CommandReport(command::kReadKeyMap, 56, 512 + 56));
    EXPECT_EQ(reply.bytes()[0], 0x04);
    EXPECT_EQ(reply.command(), command::kReadKeyMap);
    EXPECT_EQ(reply.length(), 56);
    EXPECT_EQ(reply.address(), 512 + 56);
    EXPECT_EQ(reply.status(), EmulatedKeyboard::kStatusOk);
    EXPECT_TRUE(reply.checksumMatches());
    EXPECT_TRUE(
        std::equal(reply.data().begin(), reply.data().end(), device::builtInDefaultKeyMap().begin() + 56));
}

TEST(EmulatedKeyboard, RefusesUnknownCommandsBadChecksumsAndOutOfRangeRequests)
{
    EmulatedKeyboard keyboard;
    CommandReport badChecksum(command::kReadSettings, 48, 0);
    // Flipping one bit after the checksum was filled makes it mismatch.
    badChecksum.bytes()[1] ^= 0x01;
    CommandReport tooLong(command::kReadParams, 0, 0);
    tooLong.setLength(57);
    // The checksum is refilled so that only the length is wrong; at most 56 data bytes fit.
    tooLong.fillChecksum();
    const std::vector<std::uint8_t> bytes(56, 1);
    // Unknown commands, bad checksums and the read-only default map get 0xFF; well-formed requests
    // out of range get 0xFE.
    const struct
    {
        const char* name;
        CommandReport request;
        std::uint8_t status;
    } cases[] = {
        {"unknown command", CommandReport(0x0B, 0, 0), 0xFF},
        {"bad checksum", badChecksum, 0xFF},
        {"length above 56", tooLong, 0xFE},
        {"settings past the end", CommandReport(command::kReadSettings, 1, 48), 0xFE},
        {"write runs past params", CommandReport(command::kWriteParams, 2, 125, bytes), 0xFE},
        {"key map gap", CommandReport(command::kReadKeyMap, 1, 324), 0xFE},
        {"write into the key map gap", CommandReport(command::kWriteKeyMap, 56, 300, bytes), 0xFE},
        {"fourth key map", CommandReport(command::kReadKeyMap, 1, 1536), 0xFE},
        {"macro area past capacity", CommandReport(command::kWriteMacroArea, 8, 8190, bytes), 0xFE},
        {"key colours past the end", CommandReport(command::kReadKeyColours, 1, 540), 0xFE},
        {"default map is read-only", CommandReport(0x0E, 1, 0), 0xFF},
    };
    // Params are 3 × 42 = 126 bytes, so 2 bytes at 125 overrun; the macro area ends at 8192 and
    // key colours at 540. No refused write may change memory.
    const KeyboardMemory before = keyboard.memory();
    for (const auto& c : cases) {
        const CommandReport reply = ask(keyboard, c.request);
        EXPECT_EQ(reply.status(), c.status) << c.name;
        EXPECT_TRUE(reply.checksumMatches()) << c.name;
    }
    EXPECT_EQ(keyboard.memory().params, before.params);
    EXPECT_EQ(keyboard.memory().keyMaps, before.keyMaps);
}

TEST(EmulatedKeyboard, ReadsPastTheEndOfAnAreaGiveZeros)
{
    EmulatedKeyboard keyboard;
    // 54 bytes from 522 cover 522 to 539 of the third profile's block, which are its bytes 162 to
    // 179. The rest, past 540, reads as zero.
    const CommandReport reply = ask(keyboard, CommandReport(command::kReadKeyColours, 54, 522));
    EXPECT_EQ(reply.status(), EmulatedKeyboard::kStatusOk);
    EXPECT_EQ(reply.data()[0], device::defaultKeyColourMap()[162]);
    EXPECT_EQ(reply.data()[17], device::defaultKeyColourMap()[179]);
    EXPECT_EQ(reply.data()[18], 0);
}

TEST(EmulatedKeyboard, SettingsWriteKeepsTheCapacityAndRefusesAFourthProfile)
{
    EmulatedKeyboard keyboard;
    device::SettingsBlock settings = keyboard.memory().settings;
    settings[10] = 1;
    // The capacity byte keeps 64 whatever the write says, while the other bytes are taken.
    settings[11] = 200;
    settings[20] = 0x99;
    EXPECT_EQ(ask(keyboard, CommandReport(command::kWriteSettings, 48, 0, settings)).status(), 0);
    EXPECT_EQ(keyboard.memory().settings[10], 1);
    EXPECT_EQ(keyboard.memory().settings[11], 64);
    EXPECT_EQ(keyboard.memory().settings[20], 0x99);

    // Profile index 3 would be a fourth profile, so the write is refused and byte 10 keeps 1.
    settings[10] = 3;
    EXPECT_EQ(ask(keyboard, CommandReport(command::kWriteSettings, 48, 0, settings)).status(), 0xFE);
    EXPECT_EQ(keyboard.memory().settings[10], 1);
}

TEST(EmulatedKeyboard, BootModeRequestGetsNoReply)
{
    EmulatedKeyboard keyboard;
    std::array<std::uint8_t, 64> raw{};
    raw[0] = 0x04;
    raw[3] = 0xEE;
    raw[4] = 0xEE;
    // With bytes 3 and 4 set so, the report switches to boot mode and gets no reply.
    const emulator::ReportOutcome outcome = keyboard.handle(raw);
    EXPECT_FALSE(outcome.reply);
    EXPECT_TRUE(outcome.enteredBootMode);
    EXPECT_TRUE(keyboard.isInBootMode());
    keyboard.leaveBootMode();
    EXPECT_FALSE(keyboard.isInBootMode());
}

TEST(EmulatedKeyboard, EveryWriteIsSavedToTheStateFile)
{
    const auto path =
        std::filesystem::temp_directory_path() /
        ("tesmarin-kb-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".json");
    std::filesystem::remove(path);
    EmulatedKeyboard keyboard;
    std::string error;
    ASSERT_TRUE(keyboard.useStateFile(path, error)) << error;
    EXPECT_FALSE(std::filesystem::exists(path)); // created by the first write

    // A read writes nothing, so the file still does not exist.
    ask(keyboard, CommandReport(command::kReadSettings, 48, 0));
    EXPECT_FALSE(std::filesystem::exists(path));

    const std::array<std::uint8_t, 1> bytes = {0x33};
    // The first write saves the memory, which is read back into a factory copy to check.
    ask(keyboard, CommandReport(command::kWriteKeyColours, 1, 200, bytes));
    KeyboardMemory saved = KeyboardMemory::factoryDefaults();
    ASSERT_EQ(emulator::loadStateFile(path, saved, error), emulator::StateLoad::Loaded) << error;
    EXPECT_EQ(saved.keyColours[200], 0x33);

    const std::array<std::uint8_t, 2> led = {0x05, 0x03};
    // LED status writes are saved too.
    EXPECT_TRUE(keyboard.writeLedStatus(led));
    ASSERT_EQ(emulator::loadStateFile(path, saved, error), emulator::StateLoad::Loaded);
    EXPECT_EQ(saved.ledStatus.bank(), 1);

    // A fresh keyboard given the same file starts from its contents.
    EmulatedKeyboard again;
    ASSERT_TRUE(again.useStateFile(path, error));
    EXPECT_EQ(again.memory().keyColours[200], 0x33);
    std::filesystem::remove(path);
}

// A host that dies within a session (a restore of macros and key maps) must
// leave the state file as it was before the session, never half of it.
TEST(EmulatedKeyboard, WritesWithinASessionAreCommittedWhenItEndsOrTheKeyboardGoes)
{
    const auto path =
        std::filesystem::temp_directory_path() /
        ("tesmarin-session-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".json");
    std::filesystem::remove(path);
    // Loads the file into a factory copy and returns its key colours, failing the check if the
    // load fails.
    const auto saved = [&path] {
        KeyboardMemory memory = KeyboardMemory::factoryDefaults();
        std::string error;
        EXPECT_EQ(emulator::loadStateFile(path, memory, error), emulator::StateLoad::Loaded) << error;
        return memory.keyColours;
    };
    const std::array<std::uint8_t, 1> bytes = {0x33};
    // The factory value must differ from 0x33, or the checks at byte 202 could not tell saved from
    // unsaved.
    const std::uint8_t factory = KeyboardMemory::factoryDefaults().keyColours[202];
    ASSERT_NE(factory, bytes[0]);
    std::string error;
    {
        EmulatedKeyboard keyboard;
        ASSERT_TRUE(keyboard.useStateFile(path, error)) << error;
        ask(keyboard, CommandReport(command::kBeginSession, 0, 0));
        ask(keyboard, CommandReport(command::kWriteKeyColours, 1, 200, bytes));
        ask(keyboard, CommandReport(command::kWriteKeyColours, 1, 201, bytes));
        EXPECT_FALSE(std::filesystem::exists(path)) << "nothing is committed within a session";
        ask(keyboard, CommandReport(command::kEndSession, 0, 0));
        EXPECT_EQ(saved()[200], 0x33);
        EXPECT_EQ(saved()[201], 0x33);

        ask(keyboard, CommandReport(command::kBeginSession, 0, 0));
        ask(keyboard, CommandReport(command::kWriteKeyColours, 1, 202, bytes));
        // Inside the open session, the write at byte 202 is not yet saved.
        EXPECT_EQ(saved()[202], factory);
    }
    EXPECT_EQ(saved()[202], 0x33) << "a keyboard that goes commits what it holds";
    std::filesystem::remove(path);
}

TEST(EmulatedKeyboard, AFailedSaveIsReportedUntilASaveWorks)
{
    const auto path =
        std::filesystem::temp_directory_path() /
        ("tesmarin-unsaved-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".json");
    std::filesystem::remove_all(path);
    EmulatedKeyboard keyboard;
    std::string error;
    ASSERT_TRUE(keyboard.useStateFile(path, error)) << error;

    // A folder in the file's place: the rename fails, for root too.
    std::filesystem::create_directories(path / "inside");
    const std::array<std::uint8_t, 1> bytes = {0x33};
    ask(keyboard, CommandReport(command::kWriteKeyColours, 1, 200, bytes));
    // The save error names the file's path.
    EXPECT_NE(keyboard.saveError().find(path.string()), std::string::npos) << keyboard.saveError();

    std::filesystem::remove_all(path);
    // Once the path is free, the next write saves and clears the error.
    ask(keyboard, CommandReport(command::kWriteKeyColours, 1, 201, bytes));
    EXPECT_EQ(keyboard.saveError(), "");
    KeyboardMemory saved = KeyboardMemory::factoryDefaults();
    ASSERT_EQ(emulator::loadStateFile(path, saved, error), emulator::StateLoad::Loaded) << error;
    EXPECT_EQ(saved.keyColours[200], 0x33) << "the whole memory is saved, the earlier write too";
    std::filesystem::remove(path);
}

TEST(EmulatedKeyboard, RefusedStateFileIsNotUsedNorOverwritten)
{
    const auto path =
        std::filesystem::temp_directory_path() /
        ("tesmarin-bad-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".json");
    // Unfinished JSON, so loading it fails.
    std::ofstream(path) << "{\"settings\": ";
    EmulatedKeyboard keyboard;
    std::string error;
    // The keyboard refuses the file, and the error names its path.
    EXPECT_FALSE(keyboard.useStateFile(path, error));
    EXPECT_NE(error.find(path.string()), std::string::npos);
    const std::array<std::uint8_t, 1> bytes = {0x33};
    // Later writes leave the refused file exactly as it was.
    ask(keyboard, CommandReport(command::kWriteParams, 1, 0, bytes));
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{\"settings\": ");
    std::filesystem::remove(path);
}

TEST(EmulatedKeyboard, CorruptedAreaIsTheSameForTheSameSeed)
{
    EmulatedKeyboard a;
    EmulatedKeyboard b;
    // Corruption depends only on the seed for the same starting memory: the same seed gives equal
    // areas that differ from factory, and another seed gives a different area.
    a.corruptArea(MemoryArea::MacroArea, 7);
    b.corruptArea(MemoryArea::MacroArea, 7);
    EXPECT_EQ(a.area(MemoryArea::MacroArea), b.area(MemoryArea::MacroArea));
    EXPECT_NE(a.area(MemoryArea::MacroArea), KeyboardMemory::factoryDefaults().macroArea);
    b.corruptArea(MemoryArea::MacroArea, 8);
    EXPECT_NE(a.area(MemoryArea::MacroArea), b.area(MemoryArea::MacroArea));
}
