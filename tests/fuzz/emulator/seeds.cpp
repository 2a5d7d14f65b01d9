// Writes the seeds of the state file fuzzer: a keyboard fresh from the
// factory, one that has been used (another profile, a smaller macro area
// holding macros, boot mode), and a file that names only some members.

#include "device/keymapcodec.h"
#include "emulator/statefile.h"
#include "fuzz/seedwriter.h"
#include "model/builders.h"

using namespace tesmarin;

namespace {

emulator::KeyboardMemory usedKeyboard()
{
    emulator::KeyboardMemory memory = emulator::KeyboardMemory::factoryDefaults();
    memory.settings[device::kActiveProfileOffset] = 2;
    memory.settings[device::kMacroCapacityOffset] = 4;
    using model::KeyDirection;
    const std::vector<model::MacroRecord> macros = {
        testsupport::makeMacro(1, u"one", {{10, 0x01E, KeyDirection::Down}, {10, 0x01E, KeyDirection::Up}}),
        testsupport::makeMacro(2, u"two", {{250, 0x030, KeyDirection::Down}}, 3),
    };
    memory.macroArea = device::encodeMacroArea(macros, device::MacroNames::Included, memory.macroCapacity());
    device::WireKey{device::WireKey::kSpecial, device::WireKey::kPlayMacro, 0}.storeAt(memory.keyMaps[2], 20);
    memory.ledStatus.toggleBank();
    memory.bootMode = true;
    return memory;
}

} // namespace

int main(int argc, char** argv)
{
    const auto folder = testsupport::seedFolder(argc, argv);
    if (!folder)
        return 64;
    using testsupport::writeSeed;
    const bool ok = writeSeed(*folder / "factory.json",
                              emulator::stateToJson(emulator::KeyboardMemory::factoryDefaults())) &&
                    writeSeed(*folder / "used.json", emulator::stateToJson(usedKeyboard())) &&
                    writeSeed(*folder / "partial.json", R"({"ledStatus": "0503", "bootMode": false})");
    return ok ? 0 : 1;
}
