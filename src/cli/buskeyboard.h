#pragma once

// The keyboard as the running program serves it on the session bus
// (org.tesmarin.Tesmarin1). While the program runs for the keyboard a command
// names (the real one, or the emulated one on the same state file), the
// device commands go through it, so nothing interleaves with the window's
// work and the window shows every change at once.
//
// Threads: the tool's main thread. Calls wait as long as the program takes
// (a switch may wait for the user's answer in the window).

#include "clicommand.h"
#include "device/commandset.h"
#include "device/deviceoptions.h"
#include "lighting/keyboardlighting.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tesmarin::cli {

// How a call went: the interface's error, with its message.
struct BusResult
{
    enum class Error
    {
        None,
        InvalidArgument,
        NoKeyboard,
        Busy,
        Failed,
    };
    Error error = Error::None;
    std::string message;

    bool ok() const { return error == Error::None; }
    // The tool's exit code for the error.
    int exitCode() const
    {
        return error == Error::None ? ExitOk : error == Error::InvalidArgument ? ExitUsage : ExitFailure;
    }
};

// The keyboard's state as its owners in the program hold it.
struct BusStatus
{
    int activeProfile = -1; // 0-2, -1 unknown
    std::size_t macroCapacity = 0;
    std::vector<int> modes; // as the keyboard lists them
};

class BusKeyboard
{
public:
    ~BusKeyboard();

    // Whether the program runs and serves a keyboard on the session bus.
    enum class Presence
    {
        NotRunning,   // no program on the bus
        SameKeyboard, // it serves the keyboard these options name
        NoKeyboard,   // it runs with no keyboard present
        Other,        // it serves another keyboard (the emulated one, or another state file)
    };
    // The program's keyboard and how it relates to the options' one.
    static std::unique_ptr<BusKeyboard> find(const device::DeviceOptions& options, Presence& presence);

    std::optional<BusStatus> status();
    BusResult switchProfile(int profile); // 0-2
    BusResult backup(const std::filesystem::path& file, std::size_t& macros);
    BusResult restore(const std::filesystem::path& file, std::filesystem::path& kept);
    // Profile 0-2's lighting record as far as the interface carries it (mode,
    // brightness, speed, direction, user slot, colours); with fields, written first.
    BusResult lighting(int profile, const lighting::LightingFields& fields, device::ProfileParams& record);
    BusResult editKeyMask(int profile, int slot, lighting::MaskEdit::Fill fill,
                          const std::vector<std::string>& light, const std::vector<std::string>& darken,
                          std::vector<std::string>& lit);

private:
    BusKeyboard();
    struct Bus;
    std::unique_ptr<Bus> m_bus;
};

} // namespace tesmarin::cli
