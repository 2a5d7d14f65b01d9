/*
 * Builds the memory of a keyboard fresh from the factory by filling a default-constructed
 * KeyboardMemory area by area, from the settings block through each profile's lighting, key
 * colours and key map to an empty macro area.
 */
#include "emulator/keyboardmemory.h"

#include "device/lightingrecord.h"

#include <algorithm>

namespace tesmarin::emulator {

KeyboardMemory KeyboardMemory::factoryDefaults()
{
    KeyboardMemory memory;
    memory.settings[device::kActiveProfileOffset] = 0;
    // The capacity must be in the settings before the macro area is sized further down, because
    // macroCapacity() reads it back from them.
    memory.settings[device::kMacroCapacityOffset] = kDefaultMacroUnits;
    // Mode 1 lands at kModeListOffset + 0 and mode 28 at kModeListOffset + 27, so 254 follows
    // directly after them.
    for (std::uint8_t mode = 1; mode <= 28; ++mode)
        memory.settings[device::kModeListOffset + mode - 1] = mode;
    memory.settings[device::kModeListOffset + 28] = 254;

    const device::KeyColourMap resetMasks = device::defaultKeyColourMap();
    // Every profile gets the same reset lighting record, key masks and key map, each at its
    // profile's stride in the shared areas.
    for (int p = 0; p < device::kProfileCount; ++p) {
        std::copy(device::kLightingResetRecord.begin(), device::kLightingResetRecord.end(),
                  memory.params.begin() + device::kProfileParamsSize * p);
        std::copy(resetMasks.begin(), resetMasks.end(),
                  memory.keyColours.begin() + device::kKeyColourMapSize * p);
        memory.keyMaps[p] = device::builtInDefaultKeyMap();
    }
    memory.defaultKeyMap = device::builtInDefaultKeyMap();

    // An area holding no macros: magic 0x55AA, size 16, count 0, names included.
    memory.macroArea.assign(memory.macroCapacity(), 0);
    static constexpr std::array<std::uint8_t, 8> kEmptyArea = {0xAA, 0x55, 0x10, 0x00,
                                                               0x00, 0x00, 0x01, 0x00};
    std::copy(kEmptyArea.begin(), kEmptyArea.end(), memory.macroArea.begin());
    return memory;
}

} // namespace tesmarin::emulator
