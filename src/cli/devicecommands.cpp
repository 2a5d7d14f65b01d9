#include "devicecommands.h"

#include "device/keyboardlink.h"
#include "platform/processlookup.h"

#include <cstdio>
#include <string>
#include <vector>

namespace tesmarin::cli {

namespace {

using device::CommandOk;
using device::CommandStatus;
using device::KeyboardLink;

// The GUI program: while it runs it owns the keyboard's traffic.
constexpr std::string_view kGuiProgram = "tesmarin";

void printError(const std::string& message)
{
    std::fprintf(stderr, "tesmarinctl: %s\n", message.c_str());
}

// Refuses while the GUI program runs, then binds the HID library. ExitOk when the link is open.
int openLink(const GlobalOptions& options, KeyboardLink& link)
{
    if (platform::isProcessRunning(kGuiProgram)) {
        printError("the Tesmarin program is running and talks to the keyboard; close it first");
        return ExitUnavailable;
    }
    const device::BindOutcome outcome = link.open(options.device);
    if (!outcome.ok) {
        printError(outcome.message);
        return ExitUnavailable;
    }
    return ExitOk;
}

std::string describe(CommandStatus status)
{
    switch (status) {
    case device::CommandNoKeyboard:
        return "no keyboard";
    case device::CommandSendRefused:
        return "the report could not be sent";
    case device::CommandNoReply:
        return "the keyboard did not answer";
    case device::CommandRefusedUnknown:
        return "the keyboard refused the command";
    case device::CommandRefusedOutOfRange:
        return "the keyboard refused the address or length";
    case device::CommandBadProfile:
        return "no such profile";
    default:
        return "status " + std::to_string(int(status));
    }
}

} // namespace

int runStatus(const GlobalOptions& options, std::span<const std::string_view> args)
{
    if (!args.empty()) {
        printError("status takes no arguments (see --help)");
        return ExitUsage;
    }
    KeyboardLink link;
    if (const int opened = openLink(options, link); opened != ExitOk)
        return opened;

    const int keyboards = link.connection().deviceCount();
    if (keyboards == 0) {
        if (options.json)
            std::printf("{\"keyboards\": 0}\n");
        else
            std::printf("keyboards: 0\n");
        return ExitFailure;
    }
    device::SettingsBlock settings{};
    const CommandStatus status = link.commands().readSettings(settings);
    if (status != CommandOk) {
        printError("cannot read the keyboard's settings: " + describe(status));
        return ExitFailure;
    }
    const int activeProfile = settings[device::kActiveProfileOffset];
    const std::size_t capacity = device::CommandSet::macroCapacityOf(settings);
    std::vector<int> modes;
    for (std::size_t i = 0; i < device::kModeListSize; ++i) {
        if (const int mode = settings[device::kModeListOffset + i])
            modes.push_back(mode);
    }

    if (options.json) {
        std::string list;
        for (int mode : modes)
            list += (list.empty() ? "" : ", ") + std::to_string(mode);
        std::printf("{\"keyboards\": %d, \"activeProfile\": %d, \"macroCapacity\": %zu, \"modes\": [%s]}\n",
                    keyboards, activeProfile, capacity, list.c_str());
    } else {
        std::string list;
        for (int mode : modes)
            list += (list.empty() ? "" : " ") + std::to_string(mode);
        std::printf("keyboards: %d\nactive profile: %d\nmacro capacity: %zu bytes\nmodes: %s\n", keyboards,
                    activeProfile, capacity, list.c_str());
    }
    return ExitOk;
}

int runSwitch(const GlobalOptions& options, std::span<const std::string_view> args)
{
    if (args.size() != 1 || args[0].size() != 1 || args[0][0] < '0' || args[0][0] > '2') {
        printError("switch takes one profile number, 0, 1 or 2 (see --help)");
        return ExitUsage;
    }
    const int profile = args[0][0] - '0';
    KeyboardLink link;
    if (const int opened = openLink(options, link); opened != ExitOk)
        return opened;
    if (link.connection().deviceCount() == 0) {
        printError("no keyboard");
        return ExitFailure;
    }
    const CommandStatus status = link.commands().setActiveProfile(profile);
    if (status != CommandOk) {
        printError("cannot switch to profile " + std::to_string(profile) + ": " + describe(status));
        return ExitFailure;
    }
    if (options.json)
        std::printf("{\"activeProfile\": %d}\n", profile);
    else
        std::printf("active profile: %d\n", profile);
    return ExitOk;
}

} // namespace tesmarin::cli
