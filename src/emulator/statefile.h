#pragma once

#include "emulator/keyboardmemory.h"

#include <filesystem>
#include <string>

namespace tesmarin::emulator {

// The emulated keyboard's memory as a JSON file: one lower-case hex string per
// area ("settings", "params", "keyMaps" (3), "macroArea", "defaultKeyMap",
// "keyColours", "ledStatus") and "bootMode". The file is outside input: a
// member that is missing keeps the factory default, a member of the wrong type
// or size makes the whole file refused (nothing of it is used), so a damaged
// file is never half-loaded nor silently overwritten.

enum class StateLoad
{
    Loaded,
    Missing, // no such file: `memory` is left as it was
    Refused, // unreadable or malformed; `error` says why
};

StateLoad loadStateFile(const std::filesystem::path& path, KeyboardMemory& memory, std::string& error);

// Replaces the file whole or not at all (model/atomicfile.h: a link is
// written through, the file's mode kept, the data flushed before the rename).
// False with `error` naming the file and the reason when it could not be saved.
bool saveStateFile(const std::filesystem::path& path, const KeyboardMemory& memory, std::string& error);

// The state as JSON text, and back (`memory` changes only on success).
std::string stateToJson(const KeyboardMemory& memory);
bool stateFromJson(std::string_view text, KeyboardMemory& memory, std::string& error);

} // namespace tesmarin::emulator
