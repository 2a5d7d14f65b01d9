#include "emulatorcommands.h"

#include "emulator/keyboardactions.h"
#include "model/filelock.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <system_error>
#include <thread>

namespace tesmarin::cli {

namespace {

using emulator::KeyboardAction;

// The process serving the keyboard takes a post within its watch interval;
// this leaves it time to spare on a loaded machine.
constexpr auto kTakeTimeout = std::chrono::seconds(5);
constexpr auto kPollInterval = std::chrono::milliseconds(20);

// Whether another process (the program, or another tool) serves the
// emulated keyboard of this state file: it holds the file's lock.
bool isServed(const std::filesystem::path& stateFile)
{
    model::FileLock lock;
    std::string error;
    return !lock.acquire(stateFile, error);
}

// Waits until the serving process has taken the post (removed its file).
bool waitUntilTaken(const std::filesystem::path& posted)
{
    const auto deadline = std::chrono::steady_clock::now() + kTakeTimeout;
    std::error_code code;
    while (std::filesystem::exists(posted, code)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kPollInterval);
    }
    return true;
}

int act(const GlobalOptions& options, KeyboardAction action, const char* done)
{
    const std::filesystem::path stateFile = options.device.stateFile;
    if (options.device.library != device::HidLibraryKind::Emulated || stateFile.empty()) {
        printError("the emulator commands act on a running program's emulated keyboard: give its "
                   "--emulate=STATE_FILE");
        return ExitUsage;
    }
    if (!isServed(stateFile)) {
        printError("no program uses " + stateFile.string() +
                   ": start tesmarin --emulate=" + stateFile.string() + " first");
        return ExitUnavailable;
    }
    std::string error;
    const std::filesystem::path posted = emulator::postAction(stateFile, action, error);
    if (posted.empty()) {
        printError(error);
        return ExitFailure;
    }
    if (!waitUntilTaken(posted)) {
        std::error_code code;
        std::filesystem::remove(posted, code);
        printError("the process using " + stateFile.string() + " did not take it");
        return ExitFailure;
    }
    std::printf("%s\n", done);
    return ExitOk;
}

} // namespace

int runEmulatorUnplug(const GlobalOptions& options, const CommandArguments&)
{
    return act(options, KeyboardAction::Unplug, "unplugged the emulated keyboard");
}

int runEmulatorPlug(const GlobalOptions& options, const CommandArguments&)
{
    return act(options, KeyboardAction::Plug, "plugged the emulated keyboard in");
}

int runEmulatorPress(const GlobalOptions& options, const CommandArguments& arguments)
{
    const std::optional<KeyboardAction> action = emulator::actionOfWord(arguments.key);
    if (!action || *action == KeyboardAction::Unplug || *action == KeyboardAction::Plug) {
        printError("press: unknown key \"" + arguments.key + "\"");
        return ExitUsage;
    }
    const std::string done = "pressed " + arguments.key + " on the emulated keyboard";
    return act(options, *action, done.c_str());
}

} // namespace tesmarin::cli
