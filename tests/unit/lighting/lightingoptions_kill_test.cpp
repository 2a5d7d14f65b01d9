// The lighting option file under a save killed at a random moment: a child
// process stores the panel's fold and is killed with SIGKILL after a delay
// drawn from 0 to a little past an undisturbed save. The file is afterwards
// the old one or the new one, byte for byte, with the other lines it holds,
// and the temporary files the kills left go at a later save once stale.

#include "clirun.h"
#include "killrounds.h"
#include "lighting/lightingoptions.h"
#include "scratchfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tesmarin;
using namespace tesmarin::lighting;
using Clock = std::chrono::steady_clock;
using tesmarin::test::readText;

namespace {

// Stores `fold` in a child process; its pid.
pid_t startSave(const fs::path& file, PanelFold fold)
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(LightingOptions(file).setPanelFold(fold) ? 0 : 1);
    return pid;
}

int waitFor(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

} // namespace

TEST(LightingOptionsKill, AKilledSaveLeavesTheOldFileOrTheNewOne)
{
    const std::uint64_t seed = test::killSeed();
    std::printf("kill rounds seed: %llu (TESMARIN_KILL_SEED=%llu replays it)\n",
                static_cast<unsigned long long>(seed), static_cast<unsigned long long>(seed));
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 random(seed);

    const test::ScratchFolder documents("tesmarin-lightkill");
    const fs::path file = LightingOptions::defaultPath([&] { return documents.path(); });
    // Lines of other programs' settings make the file long enough for a torn
    // write to show.
    std::string others = "[COLOURS]\r\n";
    for (int i = 0; i < 400; ++i)
        others += "Key" + std::to_string(i) + "=" + std::to_string(i * 7919 % 16777216) + "\r\n";
    const std::string closed = "[KEYCOLOR]\r\nDengCheck=0\r\n" + others;
    const std::string open = "[KEYCOLOR]\r\nDengCheck=1\r\n" + others;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << closed;

    // The median of five undisturbed saves, each turning the fold over.
    std::vector<Clock::duration> runs;
    PanelFold now = PanelFold::Closed;
    for (int i = 0; i < 5; ++i) {
        now = now == PanelFold::Open ? PanelFold::Closed : PanelFold::Open;
        const auto begin = Clock::now();
        const int status = waitFor(startSave(file, now));
        runs.push_back(Clock::now() - begin);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ASSERT_TRUE(readText(file) == (now == PanelFold::Open ? open : closed));
    }
    std::nth_element(runs.begin(), runs.begin() + 2, runs.end());
    const auto typical = std::chrono::duration_cast<std::chrono::nanoseconds>(runs[2]);
    std::uniform_int_distribution<std::int64_t> delay(0, typical.count() * 11 / 10);

    int killedOld = 0;
    int killedNew = 0;
    int finished = 0;
    const int rounds = 200;
    for (int round = 0; round < rounds; ++round) {
        const PanelFold next = now == PanelFold::Open ? PanelFold::Closed : PanelFold::Open;
        const std::chrono::nanoseconds wait(delay(random));
        const pid_t pid = startSave(file, next);
        test::sleepFor(wait);
        ::kill(pid, SIGKILL);
        const int status = waitFor(pid);
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        if (!killed) {
            ++finished;
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        const std::string text = readText(file);
        if (text == (next == PanelFold::Open ? open : closed)) {
            now = next;
            killedNew += killed;
            continue;
        }
        ASSERT_TRUE(text == (now == PanelFold::Open ? open : closed))
            << "round " << round << ": torn or foreign file after a kill at " << wait.count() << " ns";
        EXPECT_TRUE(killed) << "round " << round << ": finished without writing";
        killedOld += killed;
    }
    EXPECT_EQ(LightingOptions(file).panelFold(), now);

    // The temporaries the kills left, once stale, go at the next save.
    const std::vector<fs::path> left = test::tempFilesIn(file.parent_path());
    test::makeStale(left);
    ASSERT_TRUE(LightingOptions(file).setPanelFold(PanelFold::Open));
    EXPECT_EQ(test::tempFilesIn(file.parent_path()), std::vector<fs::path>{});
    EXPECT_TRUE(readText(file) == open);
    std::printf("lighting option file: %d rounds (undisturbed save %.2f ms): %d killed leaving the old "
                "file, %d killed after the new one was in place, %d finished; %zu temporary files left\n",
                rounds, double(typical.count()) / 1e6, killedOld, killedNew, finished, left.size());
}
