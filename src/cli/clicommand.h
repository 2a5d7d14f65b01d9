#pragma once

#include "device/deviceoptions.h"

#include <span>
#include <string_view>

namespace tesmarin::cli {

// Exit codes shared by every command.
enum ExitCode : int
{
    ExitOk = 0,
    ExitFailure = 1,      // the command ran and the answer is "no" or the work failed
    ExitCannotOpen = 2,   // a file exists but cannot be opened
    ExitUsage = 64,       // bad arguments
    ExitUnavailable = 69, // the keyboard link cannot be used (HID library missing, the GUI program runs)
};

// Options every command may use, parsed before the command name.
struct GlobalOptions
{
    bool json = false;
    device::DeviceOptions device; // --emulate[=STATE_FILE], --log-hid, TESMARIN_EMULATE
};

struct CliCommand
{
    std::string_view name;
    std::string_view synopsis;    // "new FILE"
    std::string_view description; // one line for --help
    int (*run)(const GlobalOptions& options, std::span<const std::string_view> args);
};

} // namespace tesmarin::cli
