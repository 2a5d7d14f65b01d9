#pragma once

#include "device/commandset.h"
#include "device/defaultkeymap.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tesmarin::emulator {

// The largest macro area the settings block can announce (255 units of 128 bytes).
inline constexpr std::size_t kMaxMacroAreaSize = 255 * device::kMacroCapacityUnit;

// Everything the emulated keyboard remembers.
struct KeyboardMemory
{
    device::SettingsBlock settings{};
    std::array<std::uint8_t, device::kParamsAreaSize> params{};
    std::array<device::KeyMap, device::kProfileCount> keyMaps{};
    std::vector<std::uint8_t> macroArea; // always macroCapacity() bytes
    device::KeyMap defaultKeyMap{};
    std::array<std::uint8_t, device::kKeyColoursAreaSize> keyColours{};
    device::LedStatus ledStatus;
    bool bootMode = false;

    std::size_t macroCapacity() const { return device::CommandSet::macroCapacityOf(settings); }

    // A keyboard fresh from the factory: the built-in default key map in every
    // profile, profile 0 active, modes 1-28 and 254, a macro area of 64 units
    // holding no macros, lighting parameters and user-mode key masks as after a
    // reset.
    static KeyboardMemory factoryDefaults();
};

// The default macro area capacity, in units of 128 bytes.
inline constexpr std::uint8_t kDefaultMacroUnits = 64;

} // namespace tesmarin::emulator
