// The emulated keyboard's state file is outside input: any bytes must either
// load into a consistent memory or be refused, and what loads must save and
// load back the same.

#include "emulator/statefile.h"

#include <cstdlib>
#include <string_view>

using namespace tesmarin::emulator;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    KeyboardMemory memory = KeyboardMemory::factoryDefaults();
    std::string error;
    if (!stateFromJson(text, memory, error))
        return 0;
    if (memory.macroArea.size() != memory.macroCapacity())
        std::abort();
    KeyboardMemory again = KeyboardMemory::factoryDefaults();
    if (!stateFromJson(stateToJson(memory), again, error) || stateToJson(again) != stateToJson(memory))
        std::abort();
    return 0;
}
