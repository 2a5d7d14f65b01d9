/*
 * Maps the --emulate and --log-hid arguments and the TESMARIN_EMULATE value onto DeviceOptions.
 * Each later setting overwrites an earlier one.
 */
#include "device/deviceoptions.h"

#include <cstdlib>

namespace tesmarin::device {

namespace {

constexpr std::string_view kEmulate = "--emulate";
constexpr std::string_view kLogHid = "--log-hid";

} // namespace

OptionMatch takeDeviceOption(std::string_view argument, DeviceOptions& options)
{
    if (argument == kEmulate) {
        options.library = HidLibraryKind::Emulated;
        // A bare --emulate drops any state file named earlier, for example by the environment.
        options.stateFile.clear();
        return OptionMatch::Taken;
    }
    // The exact match was handled above, so a prefix match here is longer than the option and the
    // index is in range.
    if (argument.starts_with(kEmulate) && argument[kEmulate.size()] == '=') {
        options.library = HidLibraryKind::Emulated;
        options.stateFile = std::string(argument.substr(kEmulate.size() + 1));
        return OptionMatch::Taken;
    }
    if (argument == kLogHid) {
        options.logging = HidLogging::On;
        return OptionMatch::Taken;
    }
    // Arguments like --log-hid=1 or --emulatex are ours but malformed.
    if (argument.starts_with(kLogHid) || argument.starts_with(kEmulate))
        return OptionMatch::Invalid;
    return OptionMatch::NotDeviceOption;
}

void applyEmulateVariable(const char* value, DeviceOptions& options)
{
    // A null value, meaning the variable is unset, is treated as empty.
    const std::string_view text = value ? value : "";
    if (text.empty() || text == "0")
        return;
    options.library = HidLibraryKind::Emulated;
    options.stateFile = text == "1" ? std::string() : std::string(text);
}

DeviceOptions deviceOptionsFromEnvironment()
{
    DeviceOptions options;
    applyEmulateVariable(std::getenv(std::string(kEmulateVariable).c_str()), options);
    return options;
}

} // namespace tesmarin::device
