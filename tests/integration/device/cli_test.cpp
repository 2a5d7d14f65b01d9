// tesmarinctl's device commands as a script sees them: output and exit codes.

#include "device/defaultkeymap.h"
#include "emulator/statefile.h"
#include "model/builders.h"
#include "model/profileimage.h"
#include "storage/profilefile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>

namespace fs = std::filesystem;
using tesmarin::emulator::KeyboardMemory;

namespace {

struct ToolRun
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

class Cli : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* bin = std::getenv("TESMARIN_BIN_DIR");
        ASSERT_NE(bin, nullptr);
        m_tool = fs::path(bin) / "tesmarinctl";
        m_dir = fs::temp_directory_path() / ("tesmarin-cli-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_state = m_dir / "keyboard.json";
    }
    void TearDown() override { fs::remove_all(m_dir); }

    static std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

    ToolRun run(const std::string& arguments, const std::string& environment = {},
                const fs::path& tool = {}) const
    {
        const fs::path errors = m_dir / "stderr.txt";
        const std::string command = environment + " " + quoted(tool.empty() ? m_tool : tool) + " " +
                                    arguments + " 2>" + quoted(errors);
        ToolRun result;
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe)
            return result;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            result.out.append(buffer, n);
        const int status = ::pclose(pipe);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream in(errors);
        result.err.assign(std::istreambuf_iterator<char>(in), {});
        return result;
    }

    std::string emulate() const { return "--emulate=" + quoted(m_state); }

    KeyboardMemory savedState() const
    {
        KeyboardMemory memory = KeyboardMemory::factoryDefaults();
        std::string error;
        EXPECT_EQ(tesmarin::emulator::loadStateFile(m_state, memory, error),
                  tesmarin::emulator::StateLoad::Loaded)
            << error;
        return memory;
    }

    fs::path m_tool;
    fs::path m_dir;
    fs::path m_state;
};

} // namespace

TEST_F(Cli, StatusOfTheEmulatedKeyboard)
{
    const ToolRun text = run(emulate() + " status");
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out,
              "keyboards: 1\nactive profile: 0\nmacro capacity: 8192 bytes\n"
              "modes: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 254\n");

    const ToolRun json = run("--json " + emulate() + " status");
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(json.out.rfind(
                  "{\"keyboards\": 1, \"activeProfile\": 0, \"macroCapacity\": 8192, \"modes\": [1, 2, ", 0),
              0u)
        << json.out;
    EXPECT_NE(json.out.find("28, 254]}\n"), std::string::npos) << json.out;
}

// Settings the program does not know are the keyboard's fault: status says
// so instead of printing them as a profile or a mode.
TEST_F(Cli, StatusCallsTheKeyboardsFaultsUnknown)
{
    KeyboardMemory memory = KeyboardMemory::factoryDefaults();
    memory.settings.fill(0xFF);
    memory.settings[tesmarin::device::kModeListOffset + 1] = 29;
    memory.settings[tesmarin::device::kModeListOffset + 2] = 254;
    memory.macroArea.resize(memory.macroCapacity(), 0);
    std::string error;
    ASSERT_TRUE(tesmarin::emulator::saveStateFile(m_state, memory, error)) << error;

    const ToolRun text = run(emulate() + " status");
    EXPECT_EQ(text.exitCode, 0) << text.err;
    const std::string unknownModes = "unknown modes: 255 29" + [] {
        std::string rest;
        for (int i = 3; i < 32; ++i)
            rest += " 255";
        return rest;
    }() + "\n";
    EXPECT_EQ(text.out, "keyboards: 1\nactive profile: unknown\nmacro capacity: 32640 bytes\nmodes: 254\n" +
                            unknownModes);

    const ToolRun json = run("--json " + emulate() + " status");
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(json.out.rfind("{\"keyboards\": 1, \"activeProfile\": null, \"macroCapacity\": 32640, "
                             "\"modes\": [254], \"unknownModes\": [255, 29, 255, ",
                             0),
              0u)
        << json.out;

    // A fourth profile is not backed up.
    const ToolRun backup = run(emulate() + " backup " + quoted(m_dir / "backup.tsm"));
    EXPECT_NE(backup.exitCode, 0);
    EXPECT_FALSE(fs::exists(m_dir / "backup.tsm"));
}

TEST_F(Cli, SwitchChangesTheActiveProfileOnTheKeyboard)
{
    const ToolRun switched = run(emulate() + " switch 2");
    EXPECT_EQ(switched.exitCode, 0) << switched.err;
    EXPECT_EQ(switched.out, "active profile: 2\n");
    EXPECT_EQ(savedState().settings[10], 2);

    const ToolRun status = run(emulate() + " status");
    EXPECT_NE(status.out.find("active profile: 2\n"), std::string::npos);
}

TEST_F(Cli, BadArgumentsAreUsageErrors)
{
    for (const char* arguments :
         {"switch", "switch 3", "switch -1", "switch 1 2", "switch x", "status now"}) {
        const ToolRun r = run(emulate() + " " + arguments);
        EXPECT_EQ(r.exitCode, 64) << arguments;
        EXPECT_NE(r.err.find("tesmarinctl: "), std::string::npos) << arguments;
    }
    EXPECT_FALSE(fs::exists(m_state)); // nothing was written
}

TEST_F(Cli, EnvironmentVariableSelectsTheEmulatedKeyboard)
{
    const ToolRun r = run("switch 1", "TESMARIN_EMULATE=" + quoted(m_state));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(savedState().settings[10], 1);
}

TEST_F(Cli, LogHidPrintsEveryFrame)
{
    const ToolRun r = run("--log-hid " + emulate() + " status");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.err.find("hid > CTRL 04 33 00 03 30 00 00 00"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("hid < CTRL 04"), std::string::npos) << r.err;
}

TEST_F(Cli, NoKeyboardIsAFailure)
{
    // The emulated keyboard in boot mode is not there as a keyboard.
    std::ofstream(m_state) << "{\"bootMode\": true}";
    const ToolRun status = run(emulate() + " status");
    EXPECT_EQ(status.exitCode, 1);
    EXPECT_EQ(status.out, "keyboards: 0\n");
    const ToolRun json = run("--json " + emulate() + " status");
    EXPECT_EQ(json.out, "{\"keyboards\": 0}\n");
    const ToolRun switched = run(emulate() + " switch 1");
    EXPECT_EQ(switched.exitCode, 1);
    EXPECT_NE(switched.err.find("no keyboard"), std::string::npos);
}

TEST_F(Cli, BrokenStateFileOrMissingLibraryMakeTheKeyboardUnavailable)
{
    std::ofstream(m_state) << "{";
    const ToolRun broken = run(emulate() + " status");
    EXPECT_EQ(broken.exitCode, 69);
    EXPECT_NE(broken.err.find("keyboard.json"), std::string::npos) << broken.err;

    // A copy of the tool without the libraries beside it.
    const fs::path lonely = m_dir / "bin" / "tesmarinctl";
    fs::create_directories(lonely.parent_path());
    fs::copy_file(m_tool, lonely);
    const ToolRun missing = run("--emulate status", {}, lonely);
    EXPECT_EQ(missing.exitCode, 69);
    EXPECT_NE(missing.err.find("libHidServEmulated.so is missing"), std::string::npos) << missing.err;
}

TEST_F(Cli, DeviceCommandsRefuseWhileTheGuiProgramRuns)
{
    // Any executable named like the GUI program counts.
    const fs::path gui = m_dir / "tesmarin";
    fs::copy_file("/bin/sleep", gui);
    pid_t pid = 0;
    char arg0[] = "tesmarin";
    char arg1[] = "30";
    char* argv[] = {arg0, arg1, nullptr};
    ASSERT_EQ(::posix_spawn(&pid, gui.c_str(), nullptr, nullptr, argv, environ), 0);

    const ToolRun status = run(emulate() + " status");
    const ToolRun switched = run(emulate() + " switch 1");
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);

    EXPECT_EQ(status.exitCode, 69);
    EXPECT_NE(status.err.find("the Tesmarin program is running"), std::string::npos) << status.err;
    EXPECT_EQ(switched.exitCode, 69);
    EXPECT_FALSE(fs::exists(m_state));

    EXPECT_EQ(run(emulate() + " status").exitCode, 0); // gone again
}

namespace {

using tesmarin::model::AssignmentKind;
using tesmarin::model::KeyDirection;
using tesmarin::model::ProfileImage;
using tesmarin::testsupport::makeMacro;

// A profile with a key of each encodable kind on every profile and two named
// macros whose ids are their positions + 1, as the keyboard numbers them.
void writeProfile(const fs::path& path, std::u16string_view secondName = u"Second")
{
    ProfileImage image;
    ASSERT_EQ(image.createDefaultImage(), 1);
    const std::vector<tesmarin::model::MacroEvent> events = {{250, 0x01E, KeyDirection::Down},
                                                             {10, 0x01E, KeyDirection::Up}};
    image.setMacros({makeMacro(1, u"First", events, 3), makeMacro(2, secondName, events, 4)});
    const std::size_t rowA = tesmarin::model::rowOf(0x01E);
    const std::size_t rowB = tesmarin::model::rowOf(0x030);
    for (int p = 0; p < 3; ++p) {
        *image.recordAt(p, int(rowA)) = {AssignmentKind::PlayMacro, 0, std::uint32_t(p % 2 + 1), {}};
        *image.recordAt(p, int(rowB)) = {AssignmentKind::Media, 0, std::uint32_t(p + 5), {}};
    }
    ASSERT_EQ(tesmarin::storage::writeProfileFile(path, image), 1);
}

} // namespace

TEST_F(Cli, RestoreThenBackupGivesBackTheSameProfiles)
{
    const fs::path restored = m_dir / "in.tsm";
    const fs::path backup = m_dir / "out.tsm";
    writeProfile(restored);
    const ToolRun r = run(emulate() + " restore " + quoted(restored));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(savedState().keyMaps[2], tesmarin::device::builtInDefaultKeyMap());

    const ToolRun b = run(emulate() + " backup " + quoted(backup));
    ASSERT_EQ(b.exitCode, 0) << b.err;
    EXPECT_EQ(b.out, "saved " + backup.string() + ": 3 profiles, 2 macros\n");
    ProfileImage sent;
    ProfileImage got;
    ASSERT_EQ(tesmarin::storage::loadProfileFile(restored, sent), 1);
    ASSERT_EQ(tesmarin::storage::loadProfileFile(backup, got), 1);
    EXPECT_EQ(tesmarin::storage::checkProfileFile(backup), tesmarin::storage::ProfileFileCheck::Valid);
    for (int p = 0; p < 3; ++p) {
        for (int i = 0; i < tesmarin::model::kRecordsPerArea; ++i) {
            EXPECT_EQ(got.recordAt(p, i)->kind, sent.recordAt(p, i)->kind) << p << "/" << i;
            EXPECT_EQ(got.recordAt(p, i)->value, sent.recordAt(p, i)->value) << p << "/" << i;
        }
    }
    ASSERT_EQ(got.macroCount(), 2);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& a = got.macros()[i];
        const auto& e = sent.macros()[i];
        EXPECT_EQ(a.name(), e.name());
        EXPECT_EQ(a.macroId, e.macroId);
        EXPECT_EQ(a.repeatCount, e.repeatCount);
        EXPECT_TRUE(std::equal(a.usedEvents().begin(), a.usedEvents().end(), e.usedEvents().begin(),
                               e.usedEvents().end()));
    }
}

TEST_F(Cli, RestoreFollowsTheKeyboardsMacroCapacity)
{
    const fs::path file = m_dir / "in.tsm";
    writeProfile(file, std::u16string(200, u'n'));
    KeyboardMemory memory = KeyboardMemory::factoryDefaults();
    std::string error;

    // One unit of 128 bytes holds the macros but not their names.
    memory.settings[tesmarin::device::kMacroCapacityOffset] = 1;
    memory.macroArea.resize(128);
    ASSERT_TRUE(tesmarin::emulator::saveStateFile(m_state, memory, error)) << error;
    const ToolRun tight = run(emulate() + " restore " + quoted(file));
    EXPECT_EQ(tight.exitCode, 0) << tight.err;
    EXPECT_TRUE(tight.err.find("without their names") != std::string::npos ||
                tight.err.find("EXTRA_PROFILE_SPACE_TIGHT") != std::string::npos)
        << tight.err;
    EXPECT_EQ(savedState().macroArea[6], 0); // names not included

    // No room at all: nothing is sent and the command fails.
    memory.settings[tesmarin::device::kMacroCapacityOffset] = 0;
    memory.macroArea.clear();
    ASSERT_TRUE(tesmarin::emulator::saveStateFile(m_state, memory, error)) << error;
    const ToolRun full = run(emulate() + " restore " + quoted(file));
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_TRUE(full.err.find("do not fit") != std::string::npos ||
                full.err.find("EXTRA_MACRO_TOO_LONG") != std::string::npos)
        << full.err;
    EXPECT_EQ(savedState().keyMaps[0], tesmarin::device::builtInDefaultKeyMap());
}

TEST_F(Cli, RestoreRefusesAnInvalidFileBeforeTouchingTheKeyboard)
{
    const fs::path file = m_dir / "bad.tsm";
    std::ofstream(file) << "not a profile";
    const ToolRun r = run(emulate() + " restore " + quoted(file));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("not a profile file"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(m_state));
    EXPECT_EQ(run(emulate() + " restore").exitCode, 64);
    EXPECT_EQ(run(emulate() + " backup a b").exitCode, 64);
    std::ofstream(m_state) << "{\"bootMode\": true}";
    const ToolRun none = run(emulate() + " backup " + quoted(m_dir / "x.tsm"));
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.err.find("no keyboard"), std::string::npos);
}
