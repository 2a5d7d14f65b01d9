#pragma once

#include <string>
#include <string_view>

namespace tesmarin::device {

enum class HidLibraryKind
{
    Real,     // "HidServ": keyboards through the operating system's HID layer
    Emulated, // "HidServEmulated": the emulated keyboard
};

enum class HidLogging
{
    Off,
    On, // every frame to and from the keyboard as hex on standard error
};

// How the program reaches the keyboard; shared by the GUI program and tesmarinctl.
// The emulated keyboard is used only when asked for, never as a fallback.
struct DeviceOptions
{
    HidLibraryKind library = HidLibraryKind::Real;
    std::string stateFile; // emulated keyboard only; empty: its memory lives only in the process
    HidLogging logging = HidLogging::Off;
};

inline constexpr std::string_view kEmulateVariable = "TESMARIN_EMULATE";

// Lines for a program's --help.
inline constexpr std::string_view kDeviceOptionsHelp =
    "  --emulate[=STATE_FILE]  use the emulated keyboard (its memory kept in STATE_FILE)\n"
    "  --log-hid               print every frame exchanged with the keyboard on stderr\n";

enum class OptionMatch
{
    NotDeviceOption,
    Taken,
    Invalid, // one of ours, but malformed (e.g. "--log-hid=1")
};

// Looks at one command-line argument: "--emulate", "--emulate=FILE", "--log-hid".
OptionMatch takeDeviceOption(std::string_view argument, DeviceOptions& options);

// The value of TESMARIN_EMULATE: unset, empty or "0" keeps the real keyboard;
// "1" selects the emulated keyboard without a state file; any other value
// selects it with that state file. Command-line options are applied after it.
void applyEmulateVariable(const char* value, DeviceOptions& options);

// Options from the environment alone (TESMARIN_EMULATE).
DeviceOptions deviceOptionsFromEnvironment();

} // namespace tesmarin::device
