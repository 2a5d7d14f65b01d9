// tesmarinctl's light and mask commands against the emulated keyboard kept
// in a state file: what they print, their exit codes, and what the keyboard
// holds afterwards (nothing changed when a value is refused).

#include "buildpaths.h"
#include "clirun.h"
#include "device/lightingrecord.h"
#include "emulator/keyboardmemory.h"
#include "emulator/statefile.h"
#include "model/keybuttons.h"
#include "scratchfolder.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tesmarin;
using test::RunResult;

namespace {

// Byte length of one profile's record in params: profile N, counted from 1, starts at kRecord * (N
// - 1), so kRecord * 2 is profile 3 and kRecord alone is profile 2.
constexpr std::size_t kRecord = device::kProfileParamsSize;

// Each test gets its own scratch folder with a state file holding factory defaults. A test edits
// `memory`, writes it with save(), runs the program against the file, and reads the result back
// with load(). `memory` keeps the state from before the run, so it serves as the baseline for
// every comparison.
class LightCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        memory = emulator::KeyboardMemory::factoryDefaults();
        save();
    }
    void save()
    {
        std::string error;
        // An ASSERT in a void helper ends only this helper on failure, not the calling test.
        ASSERT_TRUE(emulator::saveStateFile(state, memory, error)) << error;
    }
    emulator::KeyboardMemory load() const
    {
        emulator::KeyboardMemory m;
        std::string error;
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a void function and
        // this one returns the memory.
        EXPECT_EQ(emulator::loadStateFile(state, m, error), emulator::StateLoad::Loaded) << error;
        return m;
    }
    RunResult run(std::vector<std::string> args) const
    {
        // The option goes after the command and its arguments, so the emulation file is always the
        // last argument.
        args.push_back("--emulate=" + state.string());
        return test::runProgram(::tesmarin::test::build::tesmarinctl(), args, folder);
    }
    void setModeList(std::vector<std::uint8_t> modes)
    {
        // The list is zeroed up to the end of settings before the copy. Without that, entries from
        // a longer earlier list would stay behind, e.g. defaults followed by {1, 5} must leave
        // only 1 and 5.
        std::fill(memory.settings.begin() + device::kModeListOffset, memory.settings.end(), 0);
        std::copy(modes.begin(), modes.end(), memory.settings.begin() + device::kModeListOffset);
        save();
    }
    static std::size_t ledOfKeyId(model::KeyId key)
    {
        // Falls back to 0 when the key is not found. 0 is also a real LED (Esc's, see the mask
        // test), so an unknown key would not show up as a failure here.
        for (const auto& k : model::keyButtons())
            if (k.keyId == key)
                return k.ledIndex;
        return 0;
    }

    tesmarin::test::ScratchFolder m_scratch{"tesmarin-light"};
    const std::filesystem::path folder = m_scratch.path();
    const std::filesystem::path state = folder / "keyboard.json";
    emulator::KeyboardMemory memory;
};

TEST_F(LightCommands, LightPrintsEveryProfileAsTextAndJson)
{
    // Only profile 3 is changed, so profiles 1 and 2 still print the factory values checked below.
    memory.params[kRecord * 2 + device::LightingRecord::kModeOffset] = 15;
    memory.params[kRecord * 2 + device::LightingRecord::kDirectionOffset] = 7; // shows as second
    save();
    RunResult r = run({"light"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("profile 1: mode 5 (Static), brightness 3, speed 1, direction first, user slot 0, "
                         "colours #FF0000 #FFFFFF #FF0000 #FFFFFF #FFFFFF\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("profile 3: mode 15 (Rain), brightness 3, speed 1, direction second"),
              std::string::npos)
        << r.out;

    // The --json flag must work before and after the command name, with the same output.
    for (const auto& args :
         {std::vector<std::string>{"--json", "light"}, std::vector<std::string>{"light", "--json"}}) {
        r = run(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto json = nlohmann::json::parse(r.out);
        ASSERT_EQ(json["profiles"].size(), 3u);
        EXPECT_EQ(json["profiles"][2]["mode"], 15);
        EXPECT_EQ(json["profiles"][2]["modeName"], "Rain");
        EXPECT_EQ(json["profiles"][0]["colours"][1], "#FFFFFF");
        EXPECT_EQ(json["profiles"][1]["userSlot"], 0);
    }
}

TEST_F(LightCommands, LightWritesTheFieldsOfOneProfile)
{
    const RunResult r =
        run({"light", "--profile", "2", "--mode", "3", "--brightness", "4", "--speed", "0", "--direction",
             "second", "--colour", "2=#102030", "--colour", "5=#a0B0c0", "--user-slot", "7"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("profile 2: mode 3 (Ripple), brightness 4, speed 0, direction second, user slot 7, "
                         "colours #FF0000 #102030 #FF0000 #FFFFFF #A0B0C0"),
              std::string::npos)
        << r.out;
    const auto after = load();
    auto expected = memory.params;
    // Pairs of byte offset within profile 2's record and the value the command must write there.
    // Colours given in lower case are stored as these bytes and printed in upper case.
    const std::pair<std::size_t, std::uint8_t> bytes[] = {{0, 3},     {1, 4},     {2, 0},     {3, 7},
                                                          {4, 0},     {9, 0x10},  {10, 0x20}, {11, 0x30},
                                                          {30, 0xA0}, {31, 0xB0}, {32, 0xC0}};
    // expected starts from the old params, so any byte outside this list, in profile 2 or in
    // profiles 1 and 3, must be unchanged.
    for (const auto& [offset, value] : bytes)
        expected[kRecord + offset] = value;
    EXPECT_EQ(after.params, expected);
}

TEST_F(LightCommands, BadValuesAreRefusedBeforeAnythingIsSent)
{
    // Unlike the {1, 5} list in the last test, this list has 254. With it the mask cases get past
    // the user-mode check, so each of them fails on its own argument.
    setModeList({1, 5, 254});
    const std::vector<std::vector<std::string>> cases = {
        {"light", "--profile", "1", "--brightness", "5"},
        {"light", "--profile", "1", "--speed", "-1"},
        {"light", "--profile", "1", "--direction", "up"},
        {"light", "--profile", "1", "--user-slot", "10"},
        // Profiles are numbered 1 to 3, as on the window.
        {"light", "--profile", "0", "--mode", "5"},
        {"light", "--profile", "4", "--mode", "5"},
        {"mask", "--profile", "0", "--slot", "1", "--all"},
        {"mask", "--profile", "4", "--slot", "1", "--all"},
        {"light", "--profile", "1", "--mode", "29"},
        {"light", "--profile", "1", "--mode", "7"}, // known, but not in this keyboard's list
        {"light", "--profile", "1", "--colour", "6=#000000"},
        {"light", "--profile", "1", "--colour", "1=#12345"},
        {"light", "--profile", "1", "--colour", "1=123456"},
        {"light", "--profile", "1", "--colour", "1=#12345G"},
        {"light", "--brightness", "2"}, // a write needs the profile
        {"mask", "--profile", "1", "--slot", "10", "--all"},
        {"mask", "--profile", "1", "--all"},
        {"mask", "--slot", "1", "--all"},
        {"mask", "--profile", "1", "--slot", "1", "--all", "--none"},
        {"mask", "--profile", "1", "--slot", "1", "--light", "A", "Nokey"},
        {"mask", "--profile", "1", "--slot", "1", "--darken", "G10"},
    };
    // A byte-for-byte copy of the state file, to prove that no refused command wrote anything.
    const std::string before = test::readText(state);
    for (const auto& args : cases) {
        std::string line;
        for (const auto& a : args)
            line += a + " ";
        const RunResult r = run(args);
        // 64 for every bad argument, with a message on stderr, as opposed to the 1 that the
        // keyboard-side refusal below gives.
        EXPECT_EQ(r.exitCode, 64) << line << r.err;
        EXPECT_FALSE(r.err.empty()) << line;
        EXPECT_EQ(test::readText(state), before) << line;
    }
    // Checks the wording for an unknown key name, not just the exit code.
    EXPECT_NE(
        run({"mask", "--profile", "1", "--slot", "1", "--light", "Nokey"}).err.find("'Nokey' is no key"),
        std::string::npos);
}

TEST_F(LightCommands, MaskEditsOneSlotByKeyNames)
{
    RunResult r = run({"mask", "--profile", "3", "--slot", "3", "--none"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "profile 3 slot 3 lit: none\n");
    // Key names match without regard to case and spacing ("a", "left shift"). The LED name G6 maps
    // onto the first LED.
    r = run({"mask", "--profile", "3", "--slot", "3", "--light", "a", "Fn", "Left Shift", "G6"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = run({"--json", "mask", "--profile", "3", "--slot", "3", "--darken", "left shift"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // G6 lights the first LED, which is Esc's.
    EXPECT_EQ(nlohmann::json::parse(r.out)["lit"], (nlohmann::json{"A", "Esc", "Fn"})) << r.out;

    const auto after = load();
    std::array<std::uint8_t, device::kKeyColourSlotSize> expected{};
    // One bit per LED: byte led >> 3, bit led & 7. For example, LED 10 sets bit 2 of byte 1, and
    // LED 0 sets bit 0 of byte 0.
    for (std::size_t led : {ledOfKeyId(0x1E), std::size_t(model::FnLedIndex), std::size_t(0)})
        expected[led >> 3] |= std::uint8_t(1 << (led & 7));
    // Skips the whole maps of profiles 1 and 2, then three slots, which lands at slot 3 of profile
    // 3.
    const std::size_t start = device::kKeyColourMapSize * 2 + 3 * device::kKeyColourSlotSize;
    EXPECT_TRUE(
        std::equal(expected.begin(), expected.end(), after.keyColours.begin() + std::ptrdiff_t(start)));
    // The other slots and profiles are as they were.
    auto untouched = after.keyColours;
    // Puts the original slot 3 bytes into the copy read back. The equality below then holds only
    // if nothing outside that slot changed.
    std::copy(memory.keyColours.begin() + std::ptrdiff_t(start),
              memory.keyColours.begin() + std::ptrdiff_t(start + expected.size()),
              untouched.begin() + std::ptrdiff_t(start));
    EXPECT_EQ(untouched, memory.keyColours);

    r = run({"mask", "--profile", "3", "--slot", "3", "--all"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // --all sets every bit, so every byte of the slot is 0xFF.
    for (std::size_t b = 0; b < device::kKeyColourSlotSize; ++b)
        EXPECT_EQ(load().keyColours[start + b], 0xFF) << b;
}

TEST_F(LightCommands, AKeyboardWithoutTheUserModeHasNoMasks)
{
    // Without 254 in the list, mask is refused even though its arguments are valid.
    setModeList({1, 5});
    const std::string before = test::readText(state);
    const RunResult r = run({"mask", "--profile", "1", "--slot", "0", "--all"});
    // Exit code 1, a refusal at run time rather than a usage error, and the file is left as it
    // was.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("no user-defined lighting mode"), std::string::npos) << r.err;
    EXPECT_EQ(test::readText(state), before);
}

} // namespace
