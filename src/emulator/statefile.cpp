/*
 * Turns the emulated keyboard's memory into JSON text and back, and reads or writes it as a file.
 * Loading checks that the file exists, reads it with a size limit, parses it with size and depth
 * limits, then decodes each member into a copy of the caller's memory. That copy replaces the
 * caller's memory only after every member has passed. Saving serialises the memory and writes it
 * atomically. Every error is prefixed with the file's path.
 */
#include "emulator/statefile.h"

#include "model/atomicfile.h"
#include "model/boundedjson.h"
#include "model/textformat.h"

#include <optional>
#include <span>
#include <system_error>

namespace tesmarin::emulator {

namespace {

using Json = nlohmann::json;

// The same limit bounds both the bytes read from disk and the text handed to the parser.
constexpr std::size_t kMaxStateFileSize = 1024 * 1024;
// The file is two levels deep; anything much deeper is not a state file.
constexpr int kMaxDepth = 32;

// A hex string of exactly `target.size()` bytes into `target`.
bool readHex(const Json& value, const std::string& name, std::span<std::uint8_t> target, std::string& error)
{
    // Decoding into a temporary leaves `target` untouched when the string is bad or the wrong
    // length.
    std::vector<std::uint8_t> bytes;
    if (!value.is_string() || !model::fromHex(value.get_ref<const std::string&>(), bytes)) {
        error = "\"" + name + "\" is not a hex string";
        return false;
    }
    // The length must match exactly, so 10 decoded bytes for a 12-byte area are refused rather
    // than padded.
    if (bytes.size() != target.size()) {
        error = "\"" + name + "\" holds " + std::to_string(bytes.size()) + " bytes instead of " +
                std::to_string(target.size());
        return false;
    }
    std::copy(bytes.begin(), bytes.end(), target.begin());
    return true;
}

// A missing member keeps `target`.
bool readArea(const Json& root, const char* name, std::span<std::uint8_t> target, std::string& error)
{
    // An absent member returns true without touching `error`, so only a present but bad member
    // stops the load.
    const auto member = root.find(name);
    return member == root.end() || readHex(*member, name, target, error);
}

} // namespace

std::string stateToJson(const KeyboardMemory& memory)
{
    // ordered_json keeps members in the order written, so saved files always list the areas the
    // same way, with one hex string per profile in profile order.
    nlohmann::ordered_json keyMaps = nlohmann::ordered_json::array();
    for (const auto& map : memory.keyMaps)
        keyMaps.push_back(model::toHex(map));
    const nlohmann::ordered_json root = {
        {"settings", model::toHex(memory.settings)},
        {"params", model::toHex(memory.params)},
        {"keyMaps", std::move(keyMaps)},
        {"macroArea", model::toHex(memory.macroArea)},
        {"defaultKeyMap", model::toHex(memory.defaultKeyMap)},
        {"keyColours", model::toHex(memory.keyColours)},
        {"ledStatus", model::toHex(memory.ledStatus.bytes)},
        {"bootMode", memory.bootMode},
    };
    // Two-space indentation and a final newline.
    return root.dump(2) + "\n";
}

bool stateFromJson(std::string_view text, KeyboardMemory& memory, std::string& error)
{
    const std::optional<Json> parsed =
        model::parseBoundedJsonObject(text, {kMaxStateFileSize, kMaxDepth}, error);
    if (!parsed)
        return false;
    const Json& root = *parsed;

    // Starting from the caller's memory makes a missing member keep whatever `memory` held before
    // the call.
    KeyboardMemory loaded = memory;
    // The settings are decoded before the macro area, because the loaded settings decide the
    // capacity the area is checked and sized against.
    if (!readArea(root, "settings", loaded.settings, error) ||
        !readArea(root, "params", loaded.params, error) ||
        !readArea(root, "defaultKeyMap", loaded.defaultKeyMap, error) ||
        !readArea(root, "keyColours", loaded.keyColours, error) ||
        !readArea(root, "ledStatus", loaded.ledStatus.bytes, error))
        return false;

    if (const auto maps = root.find("keyMaps"); maps != root.end()) {
        // The array must hold exactly one entry per profile key map.
        if (!maps->is_array() || maps->size() != loaded.keyMaps.size()) {
            error = "\"keyMaps\" is not an array of 3 hex strings";
            return false;
        }
        for (std::size_t p = 0; p < loaded.keyMaps.size(); ++p) {
            if (!readHex((*maps)[p], "keyMaps[" + std::to_string(p) + "]", loaded.keyMaps[p], error))
                return false;
        }
    }

    // The area follows the capacity the settings announce: a shorter stored
    // area is filled up with zeros; a longer one is refused.
    std::vector<std::uint8_t> macroArea = loaded.macroArea;
    if (const auto area = root.find("macroArea"); area != root.end()) {
        if (!area->is_string() || !model::fromHex(area->get_ref<const std::string&>(), macroArea)) {
            error = "\"macroArea\" is not a hex string";
            return false;
        }
        if (macroArea.size() > loaded.macroCapacity()) {
            error = "\"macroArea\" holds " + std::to_string(macroArea.size()) +
                    " bytes, more than the capacity of " + std::to_string(loaded.macroCapacity());
            return false;
        }
    }
    // This runs whether or not the member was present, so the area always ends at the announced
    // capacity. For example, 64 units is 8192 bytes, so a stored area of 100 bytes gains 8092 zero
    // bytes.
    macroArea.resize(loaded.macroCapacity(), 0);
    loaded.macroArea = std::move(macroArea);

    if (const auto boot = root.find("bootMode"); boot != root.end()) {
        if (!boot->is_boolean()) {
            error = "\"bootMode\" is not true or false";
            return false;
        }
        loaded.bootMode = boot->get<bool>();
    }
    // Only here, after every check has passed, does the caller's memory change.
    memory = std::move(loaded);
    return true;
}

StateLoad loadStateFile(const std::filesystem::path& path, KeyboardMemory& memory, std::string& error)
{
    std::error_code code;
    // With an error_code, a failed lookup is told apart from a file that is truly absent: the
    // first is Refused, the second Missing.
    if (!std::filesystem::exists(path, code)) {
        if (code) {
            error = path.string() + ": " + code.message();
            return StateLoad::Refused;
        }
        return StateLoad::Missing;
    }
    const std::optional<std::string> text = model::readBoundedFile(path, kMaxStateFileSize, error);
    if (!text) {
        error = path.string() + ": " + error;
        return StateLoad::Refused;
    }
    if (!stateFromJson(*text, memory, error)) {
        error = path.string() + ": " + error;
        return StateLoad::Refused;
    }
    return StateLoad::Loaded;
}

bool saveStateFile(const std::filesystem::path& path, const KeyboardMemory& memory, std::string& error)
{
    const std::string text = stateToJson(memory);
    std::error_code code;
    // The text's characters are passed as raw bytes, with no conversion.
    if (!model::writeFileAtomically(
            path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), code)) {
        error = path.string() + ": cannot be saved: " + code.message();
        return false;
    }
    return true;
}

} // namespace tesmarin::emulator
