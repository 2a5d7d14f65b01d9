// tesmarinctl's device commands as a script sees them: output and exit codes.

#include "device/defaultkeymap.h"
#include "device/keyboardlink.h"
#include "emulator/emulatedkeyboard.h"
#include "emulator/statefile.h"
#include "model/builders.h"
#include "model/profileimage.h"
#include "storage/profilefile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using tesmarin::emulator::KeyboardMemory;

namespace {

// exitCode stays -1 when popen fails or the shell did not exit normally.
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
        // The tool and the HID libraries are found through this variable; without it no test can
        // run.
        const char* bin = std::getenv("TESMARIN_BIN_DIR");
        ASSERT_NE(bin, nullptr);
        m_tool = fs::path(bin) / "tesmarinctl";
        // The folder is unique per process and per test; removing it first clears what an earlier
        // process with the same pid left behind.
        m_dir = fs::temp_directory_path() / ("tesmarin-cli-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        // Only the path is set: the file does not exist until a command writes it, and several
        // tests rely on that.
        m_state = m_dir / "keyboard.json";
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Single quotes make the shell pass spaces, double quotes and backslashes in the path
    // literally, as the file name in JsonResultsEscapeFileNames needs.
    static std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

    ToolRun run(const std::string& arguments, const std::string& environment = {},
                const fs::path& tool = {}) const
    {
        const fs::path errors = m_dir / "stderr.txt";
        // `environment` comes first, so either VAR=value words that apply to the tool alone or
        // whole shell statements such as ulimit run in the same shell before it; stderr goes to a
        // file and stdout through the pipe.
        const std::string command = environment + " " + quoted(tool.empty() ? m_tool : tool) + " " +
                                    arguments + " 2>" + quoted(errors);
        ToolRun result;
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe)
            return result;
        char buffer[4096];
        // Standard output is read until fread returns 0, which happens once the shell closes the
        // pipe.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            result.out.append(buffer, n);
        const int status = ::pclose(pipe);
        // pclose returns the shell's wait status, and with the tool as the shell's last command
        // this is the tool's exit code.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream in(errors);
        // The stderr file is overwritten by each run, so it holds only this command's errors.
        result.err.assign(std::istreambuf_iterator<char>(in), {});
        return result;
    }

    std::string emulate() const { return "--emulate=" + quoted(m_state); }

    KeyboardMemory savedState() const
    {
        // The loaded file is laid over factory defaults; when it cannot be loaded the test records
        // a failure and gets back whatever `memory` then holds.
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
              "keyboards: 1\nactive profile: 1\nmacro capacity: 8192 bytes\n"
              "modes: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 254\n");

    const ToolRun json = run("--json " + emulate() + " status");
    EXPECT_EQ(json.exitCode, 0) << json.err;
    // rfind with position 0 matches only at the start, so a result of 0 means the output begins
    // with this text.
    EXPECT_EQ(json.out.rfind(
                  "{\"keyboards\": 1, \"activeProfile\": 1, \"macroCapacity\": 8192, \"modes\": [1, 2, ", 0),
              0u)
        << json.out;
    EXPECT_NE(json.out.find("28, 254]}\n"), std::string::npos) << json.out;
}

// Settings the program does not know are the keyboard's fault: status says
// so instead of printing them as a profile or a mode.
TEST_F(Cli, StatusCallsTheKeyboardsFaultsUnknown)
{
    KeyboardMemory memory = KeyboardMemory::factoryDefaults();
    // Every settings byte becomes 0xFF, which makes the active profile 255; then mode-list entries
    // 1 and 2 are set to 29 and 254.
    memory.settings.fill(0xFF);
    memory.settings[tesmarin::device::kModeListOffset + 1] = 29;
    memory.settings[tesmarin::device::kModeListOffset + 2] = 254;
    // The macro area is grown to the macroCapacity() of these settings before the state is saved.
    memory.macroArea.resize(memory.macroCapacity(), 0);
    std::string error;
    ASSERT_TRUE(tesmarin::emulator::saveStateFile(m_state, memory, error)) << error;

    const ToolRun text = run(emulate() + " status");
    EXPECT_EQ(text.exitCode, 0) << text.err;
    const std::string fault = "the keyboard's settings are impossible: the active profile is 255 (a profile "
                              "is 0, 1 or 2), so its macro capacity is unknown";
    EXPECT_NE(text.err.find(fault), std::string::npos) << text.err;
    // Entry 0 is 255 and entry 1 is 29, entry 2 (254) is known and listed under modes, and entries
    // 3 to 31 are still 255, so the line reads "255 29" followed by 29 more " 255".
    const std::string unknownModes = "unknown modes: 255 29" + [] {
        std::string rest;
        for (int i = 3; i < 32; ++i)
            rest += " 255";
        return rest;
    }() + "\n";
    EXPECT_EQ(text.out,
              "keyboards: 1\nactive profile: unknown\nmacro capacity: unknown\nmodes: 254\n" + unknownModes);

    const ToolRun json = run("--json " + emulate() + " status");
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(json.out.rfind("{\"keyboards\": 1, \"activeProfile\": null, \"macroCapacity\": null, "
                             "\"modes\": [254], \"unknownModes\": [255, 29, 255, ",
                             0),
              0u)
        << json.out;
}

TEST_F(Cli, SwitchChangesTheActiveProfileOnTheKeyboard)
{
    const ToolRun switched = run(emulate() + " switch 2");
    EXPECT_EQ(switched.exitCode, 0) << switched.err;
    EXPECT_EQ(switched.out, "active profile: 2\n");
    // Settings byte 10 holds the active profile counted from 0, so `switch 2` stores 1.
    EXPECT_EQ(savedState().settings[10], 1); // the keyboard counts from 0

    const ToolRun status = run(emulate() + " status");
    EXPECT_NE(status.out.find("active profile: 2\n"), std::string::npos);
}

TEST_F(Cli, BadArgumentsAreUsageErrors)
{
    for (const char* arguments :
         {"switch", "switch 0", "switch 4", "switch -1", "switch 1 2", "switch x", "status now"}) {
        const ToolRun r = run(emulate() + " " + arguments);
        // Usage errors exit with 64, and the message starts with the tool's name.
        EXPECT_EQ(r.exitCode, 64) << arguments;
        EXPECT_NE(r.err.find("tesmarinctl: "), std::string::npos) << arguments;
    }
    // The keyboard's own numbers 0-2 are a likely first guess: the message says how profiles count.
    EXPECT_NE(run(emulate() + " switch 0").err.find("profiles are numbered 1 to 3"), std::string::npos);
    // Every usage error is caught before the keyboard is opened, so no state file appears.
    EXPECT_FALSE(fs::exists(m_state)); // nothing was written
}

TEST_F(Cli, EnvironmentVariableSelectsTheEmulatedKeyboard)
{
    // TESMARIN_EMULATE does what --emulate does; the value is set in the shell for the tool alone.
    const ToolRun r = run("switch 2", "TESMARIN_EMULATE=" + quoted(m_state));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(savedState().settings[10], 1);
}

TEST_F(Cli, LogHidPrintsEveryFrame)
{
    const ToolRun r = run("--log-hid " + emulate() + " status");
    EXPECT_EQ(r.exitCode, 0);
    // Frames the tool sends are marked "hid >" and replies "hid <".
    EXPECT_NE(r.err.find("hid > CTRL 04 33 00 03 30 00 00 00"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("hid < CTRL 04"), std::string::npos) << r.err;
}

TEST_F(Cli, NoKeyboardIsAFailure)
{
    // The emulated keyboard in boot mode is not there as a keyboard.
    std::ofstream(m_state) << "{\"bootMode\": true}";
    // A keyboard in boot mode counts as none: status still prints a count of 0 but exits with 1.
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
    // A state file that does not parse makes the keyboard unavailable, exit 69, and the message
    // names the file.
    EXPECT_EQ(broken.exitCode, 69);
    EXPECT_NE(broken.err.find("keyboard.json"), std::string::npos) << broken.err;

    // A copy of the tool without the libraries beside it.
    const fs::path lonely = m_dir / "bin" / "tesmarinctl";
    fs::create_directories(lonely.parent_path());
    fs::copy_file(m_tool, lonely);
    // Bare --emulate takes no state file; the copy has no emulated library beside it, so binding
    // fails with 69 and names the missing library.
    const ToolRun missing = run("--emulate status", {}, lonely);
    EXPECT_EQ(missing.exitCode, 69);
    EXPECT_NE(missing.err.find("libHidServEmulated.so is missing"), std::string::npos) << missing.err;
}

TEST_F(Cli, GlobalOptionsGoBeforeOrAfterTheCommand)
{
    const std::string state = quoted(m_state);
    const struct
    {
        std::string arguments;
        int exitCode;
        const char* out; // the start of standard output
        // With the default empty `err`, find("") returns 0, so those cases check only the exit
        // code and the start of stdout.
        const char* err = "";
    } cases[] = {
        {"--json --emulate=" + state + " status", 0, "{\"keyboards\": 1, \"activeProfile\": 1"},
        {"--emulate=" + state + " status --json", 0, "{\"keyboards\": 1, \"activeProfile\": 1"},
        {"status --json --emulate=" + state, 0, "{\"keyboards\": 1, \"activeProfile\": 1"},
        {"status --emulate=" + state, 0, "keyboards: 1\n"},
        {"--emulate=" + state + " switch 1 --json", 0, "{\"activeProfile\": 1}\n"},
        {"switch --json 2 --emulate=" + state, 0, "{\"activeProfile\": 2}\n"},
        {"--log-hid status --emulate=" + state, 0, "keyboards: 1\n"},
        {"status --emulate=" + state + " --bogus", 64, "", "unknown option '--bogus' for status"},
        {"--bogus --emulate=" + state + " status", 64, "", "unknown option '--bogus'"},
        {"status --log-hid=1 --emulate=" + state, 64, "", "log-hid"},
        {"status --emulate=" + state + " switch 1", 64, "", "status expects no arguments"},
        {"new " + state + " --emulate=" + state, 64, "", "unknown option '--emulate' for new"},
        {"status --help", 0, "show the keyboards present"},
        {"switch --help", 0, "make on-board profile N"},
        {"--version", 0, "tesmarinctl " TESMARIN_VERSION "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun r = run(c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        // The prefix check with an empty `out` always holds, so cases with no expected output
        // check stderr alone.
        EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << r.out;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    // A command's help names the global options it takes.
    EXPECT_NE(run("status --help").out.find("--json --emulate[=STATE_FILE] --log-hid"), std::string::npos);
}

TEST_F(Cli, JsonResultsEscapeFileNames)
{
    // The name holds a double quote and a backslash, which JSON output must escape.
    const fs::path file = m_dir / "a\"b\\c.tsm";
    const ToolRun backup = run("--json " + emulate() + " backup " + quoted(file));
    ASSERT_EQ(backup.exitCode, 0) << backup.err;
    // In the JSON text the quote becomes \" and the backslash \\, so the name reads a\"b\\c.tsm
    // there.
    const std::string escaped = "a\\\"b\\\\c.tsm";
    EXPECT_NE(backup.out.find(escaped + "\", \"macros\": 0}\n"), std::string::npos) << backup.out;
    const ToolRun restore = run(emulate() + " restore " + quoted(file) + " --json");
    ASSERT_EQ(restore.exitCode, 0) << restore.err;
    // Then where what the keyboard held was kept.
    EXPECT_NE(restore.out.find(escaped + "\", \"backup\": \""), std::string::npos) << restore.out;
    EXPECT_EQ(restore.out.rfind("{\"restored\": \"", 0), 0u) << restore.out;
}

TEST_F(Cli, AStateFileThatCannotBeSavedFailsTheCommand)
{
    std::string error;
    ASSERT_TRUE(tesmarin::emulator::saveStateFile(m_state, KeyboardMemory::factoryDefaults(), error))
        << error;
    // No file of more than 512 bytes may be written, as on a full disk; the
    // state file is larger. Root is bound by this too.
    const ToolRun r = run(emulate() + " switch 2", "ulimit -f 1; trap '' XFSZ;");
    // The failed write must show as exit 1 with nothing on stdout.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("not saved"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("keyboard.json"), std::string::npos) << r.err;
    // Byte 10 still holds profile 0, so the old state file was kept whole.
    EXPECT_EQ(savedState().settings[10], 0);
}

namespace {

// A child process that holds `lock` in the way of its owner until stopped:
// the emulated keyboard's state file, or the program's instance lock.
class Holder
{
public:
    // A pipe carries one byte from child to parent: 'y' if `hold` succeeded in the child, else
    // 'n'; the child then pauses until the destructor stops it. If pipe fails, m_pid stays -1 and
    // held() is false.
    template <typename Hold> explicit Holder(Hold hold)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            // `hold` runs in the child, so any lock it takes belongs to the child process and not
            // to the test.
            const char held = hold() ? 'y' : 'n';
            if (::write(ready[1], &held, 1) != 1)
                ::_exit(1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char held = 'n';
        // read blocks until the child answers; a child that dies first closes its end, read
        // returns 0 and held() is false.
        m_held = ::read(ready[0], &held, 1) == 1 && held == 'y';
        ::close(ready[0]);
    }
    ~Holder()
    {
        // Only a started child is signalled and reaped; its locks go when it exits.
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool held() const { return m_held; }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    bool m_held = false;
};

// The emulated keyboard of another process, with `stateFile`, until `user` goes.
void useInAnotherProcess(const fs::path& stateFile, std::optional<Holder>& user)
{
    user.emplace([stateFile] {
        // The keyboard is static so it outlives the lambda and keeps the state file in use while
        // the child pauses.
        static std::unique_ptr<tesmarin::emulator::EmulatedKeyboard> keyboard;
        keyboard = std::make_unique<tesmarin::emulator::EmulatedKeyboard>();
        std::string error;
        // The child reports success only if useStateFile succeeds.
        return keyboard->useStateFile(stateFile, error);
    });
}

} // namespace

TEST_F(Cli, ADeviceCommandRefusesOnlyWhenAnotherProcessUsesTheSameKeyboard)
{
    std::optional<Holder> user;
    useInAnotherProcess(m_state, user);
    // Without the hold the checks below would test nothing, so the test stops here if it was not
    // taken.
    ASSERT_TRUE(user->held());
    const ToolRun status = run(emulate() + " status");
    const ToolRun switched = run(emulate() + " switch 1");
    EXPECT_EQ(status.exitCode, 69);
    EXPECT_NE(status.err.find("in use by process " + std::to_string(user->pid())), std::string::npos)
        << status.err;
    EXPECT_EQ(switched.exitCode, 69);
    // Neither refused command created the state file.
    EXPECT_FALSE(fs::exists(m_state));

    // Another state file is another keyboard; so is one without a state file.
    const fs::path other = m_dir / "other.json";
    EXPECT_EQ(run("--emulate=" + quoted(other) + " switch 1").exitCode, 0);
    // Bare --emulate uses no state file, so nothing can be holding it.
    EXPECT_EQ(run("--emulate status").exitCode, 0);

    // A program merely named like the GUI program does not hold the keyboard.
    const fs::path gui = m_dir / "tesmarin";
    fs::copy_file("/bin/sleep", gui);
    pid_t sleeper = 0;
    char arg0[] = "tesmarin";
    char arg1[] = "30";
    char* argv[] = {arg0, arg1, nullptr};
    // A copy of /bin/sleep whose file and argv[0] are both "tesmarin"; status must still succeed,
    // so the check does not go by process name alone.
    ASSERT_EQ(::posix_spawn(&sleeper, gui.c_str(), nullptr, nullptr, argv, environ), 0);
    const ToolRun beside = run("--emulate=" + quoted(other) + " status");
    ::kill(sleeper, SIGTERM);
    ::waitpid(sleeper, nullptr, 0);
    EXPECT_EQ(beside.exitCode, 0) << beside.err;

    // Destroying the Holder kills the child and frees the state file.
    user.reset();
    EXPECT_EQ(run(emulate() + " status").exitCode, 0); // free again
}

TEST_F(Cli, TheRealKeyboardIsRefusedWhileTheProgramRunsForThisUser)
{
    // A runtime folder of its own: no other test sees this instance lock.
    const fs::path runtime = m_dir / "runtime";
    fs::create_directory(runtime);
    // The runtime folder gets owner-only permissions, and XDG_RUNTIME_DIR points the tool at it.
    fs::permissions(runtime, fs::perms::owner_all);
    const std::string environment = "XDG_RUNTIME_DIR=" + quoted(runtime);
    const fs::path lock = runtime / "Tesmarin_Mutex_ZR404 104key";
    Holder program([&lock] {
        const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
        // The child keeps the descriptor open while it pauses, so the shared flock stays held
        // until the Holder is destroyed.
        return fd >= 0 && ::flock(fd, LOCK_SH) == 0;
    });
    ASSERT_TRUE(program.held());
    const ToolRun real = run("status", environment);
    const ToolRun emulated = run(emulate() + " status", environment);
    // The real keyboard is refused with 69 and the holder's pid, while the emulated one is
    // unaffected.
    EXPECT_EQ(real.exitCode, 69);
    EXPECT_NE(real.err.find("the Tesmarin program is running (process " + std::to_string(program.pid())),
              std::string::npos)
        << real.err;
    EXPECT_EQ(emulated.exitCode, 0) << emulated.err;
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
    // Rows are looked up from key codes with rowOf and not written as numbers.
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
    // Key map 2 differs from the built-in default, so the restore reached the keyboard.
    EXPECT_NE(savedState().keyMaps[2], tesmarin::device::builtInDefaultKeyMap());

    const ToolRun b = run(emulate() + " backup " + quoted(backup));
    ASSERT_EQ(b.exitCode, 0) << b.err;
    EXPECT_EQ(b.out, "saved " + backup.string() + ": 3 profiles, 2 macros\n");
    ProfileImage sent;
    ProfileImage got;
    ASSERT_EQ(tesmarin::storage::loadProfileFile(restored, sent), 1);
    ASSERT_EQ(tesmarin::storage::loadProfileFile(backup, got), 1);
    EXPECT_EQ(tesmarin::storage::checkProfileFile(backup), tesmarin::storage::ProfileFileCheck::Valid);
    // Kind and value of every record in all three areas must survive the trip through the
    // keyboard.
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
        // Only the used events of each macro are compared.
        EXPECT_TRUE(std::equal(a.usedEvents().begin(), a.usedEvents().end(), e.usedEvents().begin(),
                               e.usedEvents().end()));
    }
}

// The keyboard has no room for G-key records: a backup takes them from the
// program's working copy, as the program's own backup does.
TEST_F(Cli, BackupKeepsTheGKeysOfTheWorkingCopy)
{
    const fs::path restored = m_dir / "in.tsm";
    writeProfile(restored);
    // XDG_DOCUMENTS_DIR puts the program's working copy under docs in the test folder.
    const std::string documents = "XDG_DOCUMENTS_DIR=" + quoted(m_dir / "docs");
    ASSERT_EQ(run(emulate() + " restore " + quoted(restored), documents).exitCode, 0);
    ProfileImage kept;
    ASSERT_EQ(tesmarin::storage::loadProfileFile(restored, kept), 1);
    // g2 is the second record of G-key bank A; the working copy gives it a media assignment that
    // the keyboard itself does not keep.
    const int g2 = tesmarin::model::kGKeyBankAFirstRecord + 1;
    *kept.recordAt(2, g2) = {AssignmentKind::Media, tesmarin::model::gkeyCodeOfRecord(g2), 6, {}};
    fs::create_directories(m_dir / "docs" / "56545");
    ASSERT_EQ(tesmarin::storage::writeProfileFile(m_dir / "docs" / "56545" / "$Profile0", kept), 1);

    const fs::path backup = m_dir / "out.tsm";
    ASSERT_EQ(run(emulate() + " backup " + quoted(backup), documents).exitCode, 0);
    ProfileImage got;
    ASSERT_EQ(tesmarin::storage::loadProfileFile(backup, got), 1);
    EXPECT_EQ(*got.recordAt(2, g2), *kept.recordAt(2, g2));
    // Without a working copy there is nothing to keep them from.
    ASSERT_EQ(run(emulate() + " backup " + quoted(backup), "XDG_DOCUMENTS_DIR=" + quoted(m_dir)).exitCode, 0);
    ASSERT_EQ(tesmarin::storage::loadProfileFile(backup, got), 1);
    EXPECT_EQ(got.recordAt(2, g2)->kind, AssignmentKind::Default);
}

TEST_F(Cli, RestoreFollowsTheKeyboardsMacroCapacity)
{
    const fs::path file = m_dir / "in.tsm";
    // A 200-character name for the second macro makes the names too big for the space set below.
    writeProfile(file, std::u16string(200, u'n'));
    KeyboardMemory memory = KeyboardMemory::factoryDefaults();
    std::string error;

    // One unit of 128 bytes holds the macros but not their names.
    memory.settings[tesmarin::device::kMacroCapacityOffset] = 1;
    // The macro area is sized to the one unit the settings now give.
    memory.macroArea.resize(128);
    ASSERT_TRUE(tesmarin::emulator::saveStateFile(m_state, memory, error)) << error;
    const ToolRun tight = run(emulate() + " restore " + quoted(file));
    EXPECT_EQ(tight.exitCode, 0) << tight.err;
    // Either the readable message or the code name is accepted.
    EXPECT_TRUE(tight.err.find("without their names") != std::string::npos ||
                tight.err.find("EXTRA_PROFILE_SPACE_TIGHT") != std::string::npos)
        << tight.err;
    // Byte 6 of the macro area staying 0 is what this test takes to show that the names were left
    // out.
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
    // Key map 0 is still the built-in default, so nothing reached the keyboard.
    EXPECT_EQ(savedState().keyMaps[0], tesmarin::device::builtInDefaultKeyMap());
}

TEST_F(Cli, RestoreRefusesAnInvalidFileBeforeTouchingTheKeyboard)
{
    const fs::path file = m_dir / "bad.tsm";
    std::ofstream(file) << "not a profile";
    const ToolRun r = run(emulate() + " restore " + quoted(file));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("not a profile file"), std::string::npos) << r.err;
    // The file is checked before the keyboard is opened, so no state file is created.
    EXPECT_FALSE(fs::exists(m_state));
    // restore without a file, and backup with two, are usage errors.
    EXPECT_EQ(run(emulate() + " restore").exitCode, 64);
    EXPECT_EQ(run(emulate() + " backup a b").exitCode, 64);
    std::ofstream(m_state) << "{\"bootMode\": true}";
    const ToolRun none = run(emulate() + " backup " + quoted(m_dir / "x.tsm"));
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.err.find("no keyboard"), std::string::npos);
}

TEST_F(Cli, TwoCommandsOnOneStateFileNeverMixTheirWrites)
{
    const fs::path first = m_dir / "first.tsm";
    const fs::path second = m_dir / "second.tsm";
    writeProfile(first, u"One");
    writeProfile(second, u"Another name");

    // What each restore leaves on its own.
    using Memory = std::pair<decltype(KeyboardMemory::keyMaps), std::vector<std::uint8_t>>;
    const auto memoryOf = [](const KeyboardMemory& m) { return Memory(m.keyMaps, m.macroArea); };
    ASSERT_EQ(run(emulate() + " restore " + quoted(first)).exitCode, 0);
    const Memory afterFirst = memoryOf(savedState());
    fs::remove(m_state);
    ASSERT_EQ(run(emulate() + " restore " + quoted(second)).exitCode, 0);
    const Memory afterSecond = memoryOf(savedState());
    ASSERT_NE(afterFirst, afterSecond);
    // Both, one after the other: a restore writes the macros it brings and
    // leaves the rest of the macro area as it was, so the order shows.
    ASSERT_EQ(run(emulate() + " restore " + quoted(first)).exitCode, 0);
    const Memory secondThenFirst = memoryOf(savedState());
    fs::remove(m_state);
    ASSERT_EQ(run(emulate() + " restore " + quoted(first)).exitCode, 0);
    ASSERT_EQ(run(emulate() + " restore " + quoted(second)).exitCode, 0);
    const Memory firstThenSecond = memoryOf(savedState());

    // Each command of a pair runs whole or is refused; what runs is never lost.
    const std::string tool = quoted(m_tool) + " " + emulate();
    // Reads the exit code that `echo $?` wrote; -1 when the file is missing or holds no number.
    const auto code = [this](const char* name) {
        std::ifstream in(m_dir / name);
        int value = -1;
        in >> value;
        return value;
    };
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        fs::remove(m_state);
        const bool withSwitch = round % 2 == 1;
        // Odd rounds pair the restore with a switch and even rounds with the second restore.
        const std::string other = withSwitch ? " switch 2" : " restore " + quoted(second);
        const std::string pair = "{ " + tool + " restore " + quoted(first) + " >/dev/null 2>" +
                                 quoted(m_dir / "e1") + "; echo $? >" + quoted(m_dir / "c1") + "; } & { " +
                                 tool + other + " >/dev/null 2>" + quoted(m_dir / "e2") + "; echo $? >" +
                                 quoted(m_dir / "c2") + "; } & wait";
        // The shell's own status is checked, not the tools'; their codes come from c1 and c2.
        ASSERT_EQ(std::system(pair.c_str()), 0);
        const int restored = code("c1");
        const int otherCode = code("c2");
        for (int c : {restored, otherCode})
            EXPECT_TRUE(c == 0 || c == 69) << c;
        ASSERT_TRUE(restored == 0 || otherCode == 0) << "one of them runs";
        const KeyboardMemory state = savedState();
        // A refusal names the process that had the keyboard.
        for (const auto& [exitCode, errors] : {std::pair(restored, "e1"), std::pair(otherCode, "e2")}) {
            std::ifstream in(m_dir / errors);
            const std::string text(std::istreambuf_iterator<char>(in), {});
            if (exitCode == 69) {
                EXPECT_NE(text.find("is in use by process"), std::string::npos) << text;
            }
        }
        if (withSwitch) {
            // A switch leaves the key maps and macros alone, so a restore that ran leaves exactly
            // afterFirst, whatever the switch did.
            if (restored == 0) {
                EXPECT_EQ(memoryOf(state), afterFirst);
            }
            // Profile 2 is stored as 1; a refused switch leaves the factory value 0.
            EXPECT_EQ(state.settings[10], otherCode == 0 ? 1 : 0);
        } else {
            // With one restore refused, the state is what the other leaves alone; with both run,
            // it matches one of the two orders recorded above.
            if (restored != 0) {
                EXPECT_EQ(memoryOf(state), afterSecond);
            } else if (otherCode != 0) {
                EXPECT_EQ(memoryOf(state), afterFirst);
            } else {
                EXPECT_TRUE(memoryOf(state) == firstThenSecond || memoryOf(state) == secondThenFirst);
            }
        }
    }
}

// The state file holds the keyboard: no command writes a profile file over
// it, and no other name of it (a hard link) escapes its lock.
TEST_F(Cli, TheStateFileIsNeitherAnOutputNorEscapedByAnotherName)
{
    std::string error;
    ASSERT_TRUE(tesmarin::emulator::saveStateFile(m_state, KeyboardMemory::factoryDefaults(), error))
        << error;
    const fs::path hard = m_dir / "hard.json";
    fs::create_hard_link(m_state, hard);
    std::ifstream in(m_state);
    const std::string before(std::istreambuf_iterator<char>(in), {});
    const fs::path fresh = m_dir / "fresh.json";
    // Writing the backup onto the state file, onto its hard link, or onto a state file that does
    // not exist yet are all usage errors.
    for (const std::string& arguments :
         {emulate() + " backup " + quoted(m_state), emulate() + " backup " + quoted(hard),
          "--emulate=" + quoted(fresh) + " backup " + quoted(fresh)}) {
        SCOPED_TRACE(arguments);
        const ToolRun r = run(arguments);
        EXPECT_EQ(r.exitCode, 64);
        EXPECT_NE(r.err.find("is the emulated keyboard's state file"), std::string::npos) << r.err;
    }
    std::ifstream after(m_state);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after), {}), before);
    // The third case must not create the state file it names.
    EXPECT_FALSE(fs::exists(fresh));

    std::optional<Holder> user;
    useInAnotherProcess(m_state, user);
    ASSERT_TRUE(user->held());
    // The lock is seen through the hard link too, and the message names the file as it was given.
    const ToolRun other = run("--emulate=" + quoted(hard) + " switch 1");
    EXPECT_EQ(other.exitCode, 69);
    EXPECT_NE(other.err.find("hard.json is in use"), std::string::npos) << other.err;
}

// An impossible settings block does not stop a backup: the key maps and
// macros read as they are, and the user is told which value was impossible.
TEST_F(Cli, BackupReadsWhatItCanOfAKeyboardWithImpossibleSettings)
{
    const fs::path restored = m_dir / "in.tsm";
    writeProfile(restored);
    ASSERT_EQ(run(emulate() + " restore " + quoted(restored)).exitCode, 0);
    const KeyboardMemory sound = savedState();
    struct Case
    {
        const char* name;
        std::function<void(KeyboardMemory&)> spoil;
        const char* said;
    };
    // Each case spoils a copy of the restored state in its own way and names the value the warning
    // must quote.
    const std::vector<Case> cases = {
        {"erased", [](KeyboardMemory& m) { m.settings.fill(0xFF); }, "the active profile is 255"},
        {"profile 7", [](KeyboardMemory& m) { m.settings[tesmarin::device::kActiveProfileOffset] = 7; },
         "the active profile is 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyboardMemory memory = sound;
        c.spoil(memory);
        // The macro area is grown to the capacity of the spoiled settings before saving.
        memory.macroArea.resize(memory.macroCapacity(), 0);
        std::string error;
        ASSERT_TRUE(tesmarin::emulator::saveStateFile(m_state, memory, error)) << error;
        const fs::path backup = m_dir / "backup.tsm";
        fs::remove(backup);
        const ToolRun r = run(emulate() + " backup " + quoted(backup));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        // Even with impossible settings the backup holds all three profiles and both macros.
        EXPECT_EQ(r.out, "saved " + backup.string() + ": 3 profiles, 2 macros\n");
        EXPECT_EQ(tesmarin::storage::checkProfileFile(backup), tesmarin::storage::ProfileFileCheck::Valid);
    }
}

// Before a restore overwrites the keyboard, what it held is kept, and the
// tool says where. A backup of a keyboard whose keys play macros it does not
// hold (a restore cut off between the macros and the key maps) warns.
TEST_F(Cli, RestoreKeepsWhatTheKeyboardHeldAndBackupWarnsOfMissingMacros)
{
    const fs::path file = m_dir / "in.tsm";
    writeProfile(file);
    const fs::path before = m_dir / "before.tsm";
    // Backed up before the restore, so the kept copy can be compared with it byte for byte.
    ASSERT_EQ(run(emulate() + " backup " + quoted(before)).exitCode, 0);

    // A data folder of its own: other tests' restores keep (and prune) theirs elsewhere.
    const ToolRun restored =
        run(emulate() + " restore " + quoted(file), "XDG_DATA_HOME=" + quoted(m_dir / "data"));
    ASSERT_EQ(restored.exitCode, 0) << restored.err;
    const std::string said = "what the keyboard held before is kept in ";
    const std::size_t at = restored.out.find(said);
    ASSERT_NE(at, std::string::npos) << restored.out;
    // The path runs from the end of `said` to the end of that line.
    const fs::path kept =
        restored.out.substr(at + said.size(), restored.out.find('\n', at) - at - said.size());
    // The kept copy goes into a folder named "backups".
    EXPECT_EQ(kept.parent_path().filename(), "backups");
    std::ifstream keptIn(kept, std::ios::binary);
    std::ifstream beforeIn(before, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(keptIn), {}),
              std::string(std::istreambuf_iterator<char>(beforeIn), {}));

    KeyboardMemory memory = savedState();
    // Zeroing the macro area leaves keys that play macros the keyboard no longer holds.
    std::fill(memory.macroArea.begin(), memory.macroArea.end(), 0); // the macros are gone
    std::string error;
    ASSERT_TRUE(tesmarin::emulator::saveStateFile(m_state, memory, error)) << error;
    const ToolRun backup = run(emulate() + " backup " + quoted(m_dir / "after.tsm"));
    EXPECT_EQ(backup.exitCode, 0) << backup.err;
    // writeProfile makes profile index 0 play macro 1 and index 1 play macro 2, reported as
    // profiles 1 and 2 counted from 1.
    EXPECT_NE(backup.err.find("warning: profile 1, A plays macro 1, which the keyboard does not hold"),
              std::string::npos)
        << backup.err;
    EXPECT_NE(backup.err.find("profile 2, A plays macro 2"), std::string::npos) << backup.err;
}

namespace {

// What a program serving the emulated keyboard hears: arrivals and the keyboard's own events.
class HeardEvents final : public tesmarin::device::LibraryEventListener
{
public:
    void onArrival(std::uint32_t, std::uint32_t count) override
    {
        // Events may arrive on another thread, so every access goes through the mutex.
        std::lock_guard lock(m_mutex);
        m_heard.push_back("arrival " + std::to_string(count));
    }
    void onData(std::uint32_t, std::span<const std::uint8_t> bytes) override
    {
        char code[16];
        // The code is byte 1 then byte 0 in hex, so bytes {0xFF, 0x02} print as "02FF"; missing
        // bytes print as 00.
        std::snprintf(code, sizeof code, "%02X%02X", bytes.size() > 1 ? bytes[1] : 0,
                      bytes.empty() ? 0 : bytes[0]);
        std::lock_guard lock(m_mutex);
        m_heard.push_back("data " + std::string(code));
    }
    std::vector<std::string> take()
    {
        std::lock_guard lock(m_mutex);
        // Returns what was heard so far and empties the list.
        return std::exchange(m_heard, {});
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_heard;
};

} // namespace

// The keyboard's own doings, asked of the emulated keyboard of a running
// program (here this test, serving it as the program does).
TEST_F(Cli, EmulatorCommandsActOnTheKeyboardOfTheProgramOnTheStateFile)
{
    // With nobody serving the keyboard yet the command is refused with 69; with no state file it
    // is a usage error.
    EXPECT_EQ(run(emulate() + " emulator unplug").exitCode, 69); // nobody serves it yet
    EXPECT_EQ(run("--emulate emulator unplug").exitCode, 64);    // no state file
    tesmarin::device::KeyboardLink link;
    HeardEvents heard;
    ASSERT_TRUE(
        link.open(tesmarin::device::DeviceOptions{tesmarin::device::HidLibraryKind::Emulated,
                                                  m_state.string(), tesmarin::device::HidLogging::Off},
                  {fs::path(std::getenv("TESMARIN_BIN_DIR"))})
            .ok);
    link.setEventListener(&heard);
    ASSERT_EQ(link.registerConsumerRead(), 1);
    ASSERT_EQ(link.connection().deviceCount(), 1);
    // Discards the events heard while opening, so each case sees only what its command causes.
    heard.take();

    const struct
    {
        const char* arguments;
        const char* said;
        const char* heard;
    } cases[] = {
        {"emulator unplug", "unplugged the emulated keyboard\n", "arrival 0"},
        {"emulator plug", "plugged the emulated keyboard in\n", "arrival 1"},
        {"emulator press bank", "pressed bank on the emulated keyboard\n", "data 02FF"},
        {"emulator press lighting", "pressed lighting on the emulated keyboard\n", "data 0401"},
        {"emulator press record-start", "pressed record-start on the emulated keyboard\n", "data 1811"},
        {"emulator press record-end", "pressed record-end on the emulated keyboard\n", "data 1810"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun r = run(emulate() + " " + c.arguments);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, c.said);
        std::vector<std::string> got;
        // Polls every 10 ms, 200 times, about two seconds, until something is heard.
        for (int i = 0; i < 200 && got.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            got = heard.take();
        }
        // Each standing read hears an arrival.
        ASSERT_FALSE(got.empty());
        // Every event heard must be the expected one, however many standing reads heard it.
        for (const std::string& event : got)
            EXPECT_EQ(event, c.heard);
    }
    // An unknown button is a usage error.
    EXPECT_EQ(run(emulate() + " emulator press teleport").exitCode, 64);
}
