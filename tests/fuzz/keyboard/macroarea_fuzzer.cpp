// Decodes arbitrary bytes as the keyboard's macro area, then encodes what
// was kept and decodes that again: the second pass must keep every macro.

#include "device/keymapcodec.h"

#include <cstdlib>

using namespace tesmarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static std::vector<model::MacroRecord> decoded;
    static std::vector<model::MacroRecord> again;
    const std::size_t count = device::decodeMacroArea(std::span(data, size), decoded, u"Macro ");
    if (count != decoded.size() || count > model::kMaxMacroCount)
        std::abort();
    for (const model::MacroRecord& macro : decoded) {
        if (macro.eventCount > model::kMaxMacroEventCount ||
            macro.nameView().size() > model::MacroRecord::kMaxNameLength)
            std::abort();
    }
    const device::MacroAreaSizes sizes = device::macroAreaSizes(decoded);
    if (sizes.withNames > 0xFFFF)
        return 0; // no keyboard area can hold it
    const auto area = device::encodeMacroArea(decoded, device::MacroNames::Included, sizes.withNames);
    if (area.size() != sizes.withNames || device::decodeMacroArea(area, again, u"Macro ") != count)
        std::abort();
    for (std::size_t i = 0; i < count; ++i) {
        if (again[i].eventCount != decoded[i].eventCount || again[i].repeatCount != decoded[i].repeatCount)
            std::abort();
    }
    return 0;
}
