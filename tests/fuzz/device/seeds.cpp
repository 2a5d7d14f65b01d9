// Writes the seeds of the keyboard link's fuzzers: keyboard memories for the
// download path (a factory keyboard, one holding macros, an unknown active
// profile, an area header announcing more than the capacity), the lighting
// state of a factory keyboard followed by panel actions, and reply scripts
// for the command set.

#include "device/keymapcodec.h"
#include "emulator/keyboardmemory.h"
#include "fuzz/seedwriter.h"
#include "model/builders.h"
#include "model/endian.h"

#include <random>

using namespace tesmarin;

namespace {

std::vector<std::uint8_t> memoryBytes(const emulator::KeyboardMemory& memory)
{
    std::vector<std::uint8_t> bytes(memory.settings.begin(), memory.settings.end());
    for (const device::KeyMap& map : memory.keyMaps)
        bytes.insert(bytes.end(), map.begin(), map.end());
    bytes.insert(bytes.end(), memory.macroArea.begin(), memory.macroArea.end());
    return bytes;
}

bool writeDownloadSeeds(const std::filesystem::path& folder)
{
    const emulator::KeyboardMemory factory = emulator::KeyboardMemory::factoryDefaults();

    emulator::KeyboardMemory withMacros = factory;
    withMacros.settings[device::kActiveProfileOffset] = 2;
    using model::KeyDirection;
    const std::vector<model::MacroRecord> macros = {
        testsupport::makeMacro(1, u"paste",
                               {{50, 0x01D, KeyDirection::Down}, {0, 0x02F, KeyDirection::Down}}),
        testsupport::makeMacro(2, {}, {{10, 0x15E, KeyDirection::Down}}, 3),
    };
    const std::vector<std::uint8_t> area = device::encodeMacroArea(macros, device::MacroNames::Included,
                                                                   device::macroAreaSizes(macros).withNames);
    std::copy(area.begin(), area.end(), withMacros.macroArea.begin());

    emulator::KeyboardMemory unknownProfile = factory;
    unknownProfile.settings[device::kActiveProfileOffset] = 3;

    emulator::KeyboardMemory overlong = withMacros;
    overlong.settings[device::kMacroCapacityOffset] = 1;
    overlong.macroArea.resize(overlong.macroCapacity());
    model::storeLe16(&overlong.macroArea[device::MacroArea::kSizeOffset], 0xFFFF);

    return testsupport::writeSeed(folder / "factory.bin", memoryBytes(factory)) &&
           testsupport::writeSeed(folder / "macros.bin", memoryBytes(withMacros)) &&
           testsupport::writeSeed(folder / "unknown-profile.bin", memoryBytes(unknownProfile)) &&
           testsupport::writeSeed(folder / "overlong-area.bin", memoryBytes(overlong));
}

bool writeLightingSeeds(const std::filesystem::path& folder)
{
    const emulator::KeyboardMemory factory = emulator::KeyboardMemory::factoryDefaults();
    std::vector<std::uint8_t> bytes(factory.settings.begin(), factory.settings.end());
    bytes.insert(bytes.end(), factory.params.begin(), factory.params.end());
    bytes.insert(bytes.end(), factory.keyColours.begin(),
                 factory.keyColours.begin() + device::kKeyColourMapSize);
    std::vector<std::uint8_t> actions = bytes;
    // Actions are picked from the input's end: select every mode line, then
    // toggle keys.
    for (std::uint8_t i = 0; i < 40; ++i)
        actions.insert(actions.end(), {std::uint8_t(i % 13), i, 0x01});
    return testsupport::writeSeed(folder / "factory.bin", bytes) &&
           testsupport::writeSeed(folder / "actions.bin", actions);
}

// Reply scripts: fixed pseudo-random bytes, so the seeds do not change
// from build to build.
bool writeCommandSetSeeds(const std::filesystem::path& folder)
{
    std::mt19937 random(15);
    bool ok = true;
    for (const std::size_t size : {64u, 512u, 2048u, 8192u}) {
        std::vector<std::uint8_t> bytes(size);
        for (std::uint8_t& b : bytes)
            b = std::uint8_t(random());
        ok = ok && testsupport::writeSeed(folder / ("script-" + std::to_string(size) + ".bin"), bytes);
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    const auto folder = testsupport::seedFolder(argc, argv, {"download", "lighting", "commandset"});
    if (!folder)
        return 64;
    const bool ok = writeDownloadSeeds(*folder / "download") && writeLightingSeeds(*folder / "lighting") &&
                    writeCommandSetSeeds(*folder / "commandset");
    return ok ? 0 : 1;
}
