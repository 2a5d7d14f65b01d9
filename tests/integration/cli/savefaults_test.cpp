// Saves under faults, with tesmarinctl as a separate process: killed with
// SIGKILL at random moments while it rewrites a profile file or the emulated
// keyboard's state file, and run on a full disk and in a read-only folder.
// A file is afterwards the old one or the new one, byte for byte, and the
// temporary files of killed saves go at the next save once they are stale.
//
// The kill rounds are seeded: the seed is printed, and TESMARIN_KILL_SEED
// replays a run.

#include "buildpaths.h"
#include "clirun.h"
#include "killrounds.h"
#include "model/atomicfile.h"
#include "model/builders.h"
#include "model/profileimage.h"
#include "scratchfolder.h"
#include "storage/profilefile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

using namespace tesmarin;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using test::readText;
using test::sleepFor;
using test::tempFilesIn;

struct Launch
{
    const fs::path* preload = nullptr; // LD_PRELOAD for the program
    bool withoutFileOverride = false;  // root loses its right to write anywhere
};

// Starts tesmarinctl with `args`, output to "out" and "err" in `folder`.
pid_t start(const std::vector<std::string>& args, const fs::path& folder, const Launch& launch = {})
{
    std::vector<std::string> argv{::tesmarin::test::build::tesmarinctl()};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string out = (folder / "out").string();
    const std::string err = (folder / "err").string();
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;

    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (outFd < 0 || errFd < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0)
        ::_exit(126);
    if (launch.preload) {
        ::setenv("LD_PRELOAD", launch.preload->c_str(), 1);
        ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    }
    if (launch.withoutFileOverride) {
        // Out of the bounding set, these are not given back by exec even to root.
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            if (::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0)
                ::_exit(125);
    }
    std::vector<char*> pointers;
    for (std::string& a : argv)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    ::execv(pointers[0], pointers.data());
    ::_exit(127);
}

struct Finished
{
    bool killed = false;
    int exitCode = -1;
    std::string err;
};

Finished waitFor(pid_t pid, const fs::path& folder)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    Finished f;
    f.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    f.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    f.err = readText(folder / "err");
    return f;
}

Finished run(const std::vector<std::string>& args, const fs::path& folder, const Launch& launch = {})
{
    return waitFor(start(args, folder, launch), folder);
}

// A command that turns one known file content into another.
struct Change
{
    std::vector<std::string> args;
    std::string to; // the key of the contents it writes
};

// Rounds of one file: each round starts a command that rewrites it and kills
// it after a delay drawn from 0 to a little past the command's usual run.
struct KillRounds
{
    std::string label;
    fs::path file;
    std::map<std::string, std::string> contents;                      // key -> bytes
    std::function<std::vector<Change>(const std::string&)> changesOf; // from the current key
    std::chrono::nanoseconds typicalRun{};
};

struct Tally
{
    int rounds = 0;
    int killedOld = 0;
    int killedNew = 0;
    int finished = 0;
};

class SaveFaults : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(fs::exists(::tesmarin::test::build::tesmarinctl())); }

    fs::path path(const char* name) const { return folder / name; }

    void ok(const std::vector<std::string>& args) const
    {
        const Finished f = run(args, folder);
        ASSERT_EQ(f.exitCode, 0) << args.front() << ": " << f.err;
    }

    // Two profile files that differ, a default one, their JSON, and the
    // bytes `import` writes for each.
    void makeProfileFiles()
    {
        model::ProfileImage image;
        image.createDefaultImage();
        *image.recordAt(0, 0x1E) = {model::AssignmentKind::Key, 0, 0x30, {}};
        ASSERT_EQ(storage::writeProfileFile(path("a.src"), image), 1);
        *image.recordAt(2, 0x3B) = {model::AssignmentKind::Media, 0, 17, {}};
        ASSERT_EQ(storage::writeProfileFile(path("b.src"), image), 1);
        ok({"export", path("a.src"), path("a.json")});
        ok({"export", path("b.src"), path("b.json")});
        for (const char* key : {"a", "b"}) {
            ok({"import", path((std::string(key) + ".json").c_str()), path("reference")});
            profiles[key] = readText(path("reference"));
        }
        ok({"new", path("reference")});
        profiles["default"] = readText(path("reference"));
        fs::remove(path("reference"));
        ASSERT_TRUE(profiles["a"] != profiles["b"] && profiles["a"] != profiles["default"] &&
                    profiles["b"] != profiles["default"]);
    }

    // The emulated keyboard's state after `switch P` and a brightness B of
    // profile 0, for every P and B, each reached from factory defaults.
    void makeStates()
    {
        for (int profile = 0; profile < 3; ++profile) {
            for (int brightness = 0; brightness < 5; ++brightness) {
                const std::string state = (folder / "reference.json").string();
                fs::remove(state);
                ok({"switch", std::to_string(profile + 1), "--emulate=" + state});
                ok({"light", "--profile", "1", "--brightness", std::to_string(brightness),
                    "--emulate=" + state});
                states[stateKey(profile, brightness)] = readText(state);
                fs::remove(state);
            }
        }
        ASSERT_TRUE(states[stateKey(0, 0)] != states[stateKey(1, 0)]);
        ASSERT_TRUE(states[stateKey(0, 0)] != states[stateKey(0, 1)]);
    }

    static std::string stateKey(int profile, int brightness)
    {
        return std::to_string(profile) + "/" + std::to_string(brightness);
    }

    // The median of three undisturbed runs of each change from `key`.
    std::chrono::nanoseconds measure(KillRounds& r, const std::string& key)
    {
        std::vector<std::chrono::nanoseconds> runs;
        for (int i = 0; i < 3; ++i) {
            for (const Change& c : r.changesOf(key)) {
                writeFile(r.file, r.contents.at(key));
                const auto begin = Clock::now();
                const Finished f = run(c.args, folder);
                runs.push_back(Clock::now() - begin);
                EXPECT_EQ(f.exitCode, 0) << f.err;
                EXPECT_TRUE(readText(r.file) == r.contents.at(c.to)) << r.label << ": " << c.args.front();
            }
        }
        std::nth_element(runs.begin(), runs.begin() + runs.size() / 2, runs.end());
        return runs[runs.size() / 2];
    }

    static void writeFile(const fs::path& file, const std::string& bytes)
    {
        ASSERT_TRUE(model::writeFileAtomically(
            file, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
    }

    Tally killRounds(KillRounds& r, const std::string& startKey, int rounds, std::mt19937_64& random)
    {
        r.typicalRun = measure(r, startKey);
        writeFile(r.file, r.contents.at(startKey));
        std::uniform_int_distribution<std::int64_t> delay(0, r.typicalRun.count() * 11 / 10);
        std::string current = startKey;
        Tally tally;
        for (int round = 0; round < rounds; ++round) {
            const std::vector<Change> changes = r.changesOf(current);
            const Change& change =
                changes[std::uniform_int_distribution<std::size_t>(0, changes.size() - 1)(random)];
            const std::chrono::nanoseconds wait(delay(random));
            const pid_t pid = start(change.args, folder);
            sleepFor(wait);
            ::kill(pid, SIGKILL);
            const Finished f = waitFor(pid, folder);
            const std::string now = readText(r.file);
            ++tally.rounds;
            if (!f.killed) {
                ++tally.finished;
                EXPECT_EQ(f.exitCode, 0) << f.err;
            }
            if (now == r.contents.at(change.to)) {
                current = change.to;
                tally.killedNew += f.killed;
            } else {
                EXPECT_TRUE(now == r.contents.at(current))
                    << r.label << " round " << round << ": torn or foreign file after a kill at "
                    << wait.count() << " ns of " << change.args.front() << " ("
                    << (f.killed ? "killed" : "finished") << ")";
                EXPECT_TRUE(f.killed) << r.label << " round " << round << ": finished without writing";
                tally.killedOld += f.killed;
                if (now != r.contents.at(current))
                    break; // the rest would compare with an unknown file
            }
        }
        return tally;
    }

    tesmarin::test::ScratchFolder m_scratch{"tesmarin-savefaults"};
    const fs::path folder = m_scratch.path();
    std::map<std::string, std::string> profiles;
    std::map<std::string, std::string> states;
};

TEST_F(SaveFaults, AKilledSaveLeavesTheOldFileOrTheNewOneAndItsTemporaryGoesWhenStale)
{
    const std::uint64_t seed = test::killSeed();
    std::printf("kill rounds seed: %llu (TESMARIN_KILL_SEED=%llu replays it)\n",
                static_cast<unsigned long long>(seed), static_cast<unsigned long long>(seed));
    RecordProperty("seed", std::to_string(seed));
    std::mt19937_64 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));

    ASSERT_NO_FATAL_FAILURE(makeProfileFiles());
    ASSERT_NO_FATAL_FAILURE(makeStates());

    const auto begin = Clock::now();
    KillRounds profile{"profile file", path("profile.prf"), profiles, {}, {}};
    profile.changesOf = [this](const std::string& key) {
        std::vector<Change> changes;
        for (const char* to : {"a", "b"})
            if (key != to)
                changes.push_back(
                    {{"import", path((std::string(to) + ".json").c_str()), path("profile.prf")}, to});
        if (key != "default")
            changes.push_back({{"new", path("profile.prf")}, "default"});
        return changes;
    };
    const Tally profileTally = killRounds(profile, "a", 200, random);

    KillRounds state{"state file", path("keyboard.json"), states, {}, {}};
    state.changesOf = [this](const std::string& key) {
        const int profileNow = key[0] - '0';
        const int brightnessNow = key[2] - '0';
        const std::string emulate = "--emulate=" + path("keyboard.json").string();
        std::vector<Change> changes;
        for (int p = 0; p < 3; ++p)
            if (p != profileNow)
                changes.push_back({{"switch", std::to_string(p + 1), emulate}, stateKey(p, brightnessNow)});
        for (int b = 0; b < 5; ++b)
            if (b != brightnessNow)
                changes.push_back({{"light", "--profile", "1", "--brightness", std::to_string(b), emulate},
                                   stateKey(profileNow, b)});
        return changes;
    };
    const Tally stateTally = killRounds(state, stateKey(0, 0), 200, random);
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();

    // The temporaries the kills left, made older than the writer's limit:
    // the next save in the folder removes them, and nothing else.
    const std::vector<fs::path> left = tempFilesIn(folder);
    test::makeStale(left);
    ok({"new", path("another.prf")});
    EXPECT_EQ(tempFilesIn(folder), std::vector<fs::path>{});

    for (const auto& [label, t, r] :
         {std::tuple{"profile file", profileTally, &profile}, std::tuple{"state file", stateTally, &state}})
        std::printf("%s: %d rounds (undisturbed run %.1f ms): %d killed leaving the old file, %d killed "
                    "after the new one was in place, %d finished\n",
                    label, t.rounds, double(r->typicalRun.count()) / 1e6, t.killedOld, t.killedNew,
                    t.finished);
    std::printf("kill rounds took %.1f s; %zu temporary files were left by kills\n", seconds, left.size());
}

// A host killed during a restore: the emulated keyboard's state file holds
// what the keyboard held before the restore or all of what it sent, never the
// new macros beside the old key maps. The two profiles differ in their key
// maps and their macros, which take the same room.
TEST_F(SaveFaults, AKilledRestoreLeavesTheKeyboardAsItWasOrWhollyRestored)
{
    const std::uint64_t seed = test::killSeed();
    std::printf("kill rounds seed: %llu (TESMARIN_KILL_SEED=%llu replays it)\n",
                static_cast<unsigned long long>(seed), static_cast<unsigned long long>(seed));
    std::mt19937_64 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));

    const std::string emulate = "--emulate=" + path("keyboard.json").string();
    std::map<std::string, std::string> restored;
    for (const auto& [key, sent] : {std::pair{"c", model::KeyId(0x30)}, std::pair{"d", model::KeyId(0x31)}}) {
        model::ProfileImage image;
        image.createDefaultImage();
        for (int p = 0; p < 3; ++p)
            *image.recordAt(p, 0x1E) = {model::AssignmentKind::PlayMacro, 0, 1, {}};
        *image.recordAt(1, 0x1F) = {model::AssignmentKind::Key, 0, sent, {}};
        image.setMacros({testsupport::makeMacro(1, u"Macro", {{10, sent, model::KeyDirection::Down}})});
        const fs::path file = path((std::string(key) + ".src").c_str());
        ASSERT_EQ(storage::writeProfileFile(file, image), 1);
        fs::remove(path("keyboard.json"));
        ok({"restore", file.string(), emulate});
        restored[key] = readText(path("keyboard.json"));
    }
    ASSERT_NE(restored["c"], restored["d"]);

    KillRounds rounds{"restore", path("keyboard.json"), restored, {}, {}};
    rounds.changesOf = [this, emulate](const std::string& key) {
        const std::string other = key == "c" ? "d" : "c";
        return std::vector<Change>{{{"restore", path((other + ".src").c_str()).string(), emulate}, other}};
    };
    const Tally tally = killRounds(rounds, "c", 60, random);
    std::printf("restore: %d rounds (undisturbed run %.1f ms): %d killed leaving the old state, %d killed "
                "after the new one was in place, %d finished\n",
                tally.rounds, double(rounds.typicalRun.count()) / 1e6, tally.killedOld, tally.killedNew,
                tally.finished);
}

// A save that cannot be made: each command that rewrites a file, and what it
// must say.
struct RefusedSave
{
    const char* label;
    bool stateFile; // the emulated keyboard's state file, else the profile file
    std::vector<std::string> args;
};

class RefusedSaves : public SaveFaults
{
protected:
    void SetUp() override
    {
        SaveFaults::SetUp();
        ASSERT_NO_FATAL_FAILURE(makeProfileFiles());
        writeFile(path("profile.prf"), profiles.at("a"));
        ok({"switch", "3", "--emulate=" + path("keyboard.json").string()});
    }

    std::vector<RefusedSave> cases() const
    {
        const std::string emulate = "--emulate=" + path("keyboard.json").string();
        return {
            {"import", false, {"import", path("b.json"), path("profile.prf")}},
            {"new", false, {"new", path("profile.prf")}},
            {"switch", true, {"switch", "1", emulate}},
            {"light", true, {"light", "--profile", "2", "--brightness", "0", emulate}},
        };
    }

    // Each case fails with `reason` in its message, the file kept and no
    // temporary file left.
    void expectRefused(const Launch& launch, const std::string& reason)
    {
        for (const RefusedSave& c : cases()) {
            SCOPED_TRACE(c.label);
            const fs::path file = path(c.stateFile ? "keyboard.json" : "profile.prf");
            const std::string before = readText(file);
            const Finished f = run(c.args, folder, launch);
            EXPECT_EQ(f.exitCode, 1) << f.err;
            EXPECT_NE(f.err.find(file.filename().string()), std::string::npos) << f.err;
            EXPECT_NE(f.err.find(reason), std::string::npos) << f.err;
            EXPECT_TRUE(readText(file) == before) << "the file changed";
            EXPECT_EQ(tempFilesIn(folder), std::vector<fs::path>{});
        }
    }
};

TEST_F(RefusedSaves, AFullDiskFailsTheCommandAndKeepsTheOldFile)
{
    const fs::path preload = ::tesmarin::test::build::fullDiskPreload();
    ASSERT_TRUE(fs::exists(preload));
    expectRefused({&preload, false}, "No space left on device");

    // The same commands save as before once there is room again.
    ok({"import", path("b.json"), path("profile.prf")});
    EXPECT_TRUE(readText(path("profile.prf")) == profiles.at("b"));
}

TEST_F(RefusedSaves, AReadOnlyFolderFailsTheCommandAndKeepsTheOldFile)
{
    const Launch launch{nullptr, ::geteuid() == 0};
    if (launch.withoutFileOverride && run({"--help"}, folder, launch).exitCode == 125)
        GTEST_SKIP() << "root writes into any folder and cannot give that right up here";
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    expectRefused(launch, "Permission denied");
    fs::permissions(folder, fs::perms::owner_all);
}

} // namespace
