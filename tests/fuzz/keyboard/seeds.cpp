// Writes the seeds of the key map and macro area fuzzers: what a keyboard
// fresh from the factory holds, and what an upload of assignments and macros
// leaves in it, so that fuzzing starts from real layouts.

#include "device/keymapcodec.h"
#include "fuzz/seedwriter.h"
#include "model/builders.h"

using namespace tesmarin;

namespace {

// The key map fuzzer reads the keyboard's map, then its default map.
bool writeKeyMapSeed(const std::filesystem::path& path, const device::KeyMap& keyboard)
{
    std::vector<std::uint8_t> bytes(keyboard.begin(), keyboard.end());
    const device::KeyMap& defaults = device::builtInDefaultKeyMap();
    bytes.insert(bytes.end(), defaults.begin(), defaults.end());
    return testsupport::writeSeed(path, bytes);
}

// One entry of every kind a key map holds.
device::KeyMap assignedKeyMap()
{
    using device::WireKey;
    device::KeyMap map = device::builtInDefaultKeyMap();
    const WireKey entries[] = {
        {WireKey::kNothing, 0, 0},
        {WireKey::kKey, WireKey::kModifier, 0x02},
        {WireKey::kKey, WireKey::kOrdinary, 0x05},
        {WireKey::kConsumer, 0xE2, 0x00},
        {WireKey::kSystem, 0x81, 0x00},
        {WireKey::kSpecial, 0, 0},
        {WireKey::kSpecial, WireKey::kPlayMacro, 1},
        {WireKey::kSpecial, WireKey::kStopMacro, 0},
        {WireKey::kSpecial, WireKey::kFunction, 3},
    };
    std::size_t slot = 10;
    for (const WireKey& entry : entries)
        entry.storeAt(map, slot++);
    return map;
}

} // namespace

int main(int argc, char** argv)
{
    const auto folder = testsupport::seedFolder(argc, argv, {"keymap", "macroarea"});
    if (!folder)
        return 64;
    bool ok = writeKeyMapSeed(*folder / "keymap" / "default.bin", device::builtInDefaultKeyMap()) &&
              writeKeyMapSeed(*folder / "keymap" / "assigned.bin", assignedKeyMap());

    using model::KeyDirection;
    const std::vector<model::MacroRecord> macros = {
        testsupport::makeMacro(1, u"copy",
                               {{120, 0x01D, KeyDirection::Down},
                                {30, 0x02E, KeyDirection::Down},
                                {0, 0x02E, KeyDirection::Up},
                                {4000, 0x01D, KeyDirection::Up}},
                               2),
        testsupport::makeMacro(2, u"power", {{10, 0x15E, KeyDirection::Down}, {10, 0x15E, KeyDirection::Up}}),
        testsupport::makeMacro(3),
    };
    const device::MacroAreaSizes sizes = device::macroAreaSizes(macros);
    const struct
    {
        const char* name;
        std::span<const model::MacroRecord> macros;
        device::MacroNames names;
        std::size_t size;
    } areas[] = {
        {"empty.bin", {}, device::MacroNames::Included, device::MacroArea::kHeaderSize},
        {"named.bin", macros, device::MacroNames::Included, sizes.withNames},
        {"unnamed.bin", macros, device::MacroNames::Excluded, sizes.withoutNames},
    };
    for (const auto& area : areas)
        ok = ok && testsupport::writeSeed(*folder / "macroarea" / area.name,
                                          device::encodeMacroArea(area.macros, area.names, area.size));
    return ok ? 0 : 1;
}
