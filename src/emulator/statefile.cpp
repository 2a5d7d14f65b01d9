#include "emulator/statefile.h"

#include "emulator/json.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <span>
#include <sstream>
#include <system_error>

namespace tesmarin::emulator {

namespace {

constexpr std::size_t kMaxStateFileSize = 1024 * 1024;

std::string toHex(std::span<const std::uint8_t> bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0xF];
    }
    return text;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool fromHex(const std::string& text, std::vector<std::uint8_t>& bytes)
{
    if (text.size() % 2 != 0)
        return false;
    bytes.clear();
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return true;
}

// A hex string of exactly `target.size()` bytes into `target`.
bool readHex(const JsonValue& value, const std::string& name, std::span<std::uint8_t> target,
             std::string& error)
{
    std::vector<std::uint8_t> bytes;
    if (!value.isString() || !fromHex(value.toString(), bytes)) {
        error = "\"" + name + "\" is not a hex string";
        return false;
    }
    if (bytes.size() != target.size()) {
        error = "\"" + name + "\" holds " + std::to_string(bytes.size()) + " bytes instead of " +
                std::to_string(target.size());
        return false;
    }
    std::copy(bytes.begin(), bytes.end(), target.begin());
    return true;
}

// A missing member keeps `target`.
bool readArea(const JsonValue& root, const char* name, std::span<std::uint8_t> target, std::string& error)
{
    const JsonValue* value = root.find(name);
    return !value || readHex(*value, name, target, error);
}

} // namespace

std::string stateToJson(const KeyboardMemory& memory)
{
    JsonValue::Array keyMaps;
    for (const auto& map : memory.keyMaps)
        keyMaps.emplace_back(toHex(map));
    JsonValue::Object root = {
        {"settings", toHex(memory.settings)},
        {"params", toHex(memory.params)},
        {"keyMaps", std::move(keyMaps)},
        {"macroArea", toHex(memory.macroArea)},
        {"defaultKeyMap", toHex(memory.defaultKeyMap)},
        {"keyColours", toHex(memory.keyColours)},
        {"ledStatus", toHex(memory.ledStatus.bytes)},
        {"bootMode", memory.bootMode},
    };
    return writeJson(JsonValue(std::move(root)));
}

bool stateFromJson(std::string_view text, KeyboardMemory& memory, std::string& error)
{
    JsonLimits limits;
    limits.maxInput = kMaxStateFileSize;
    const JsonParseResult parsed = parseJson(text, limits);
    if (!parsed.ok) {
        error = parsed.error;
        return false;
    }
    const JsonValue& root = parsed.value;
    if (!root.isObject()) {
        error = "the file does not hold a JSON object";
        return false;
    }

    KeyboardMemory loaded = memory;
    if (!readArea(root, "settings", loaded.settings, error) ||
        !readArea(root, "params", loaded.params, error) ||
        !readArea(root, "defaultKeyMap", loaded.defaultKeyMap, error) ||
        !readArea(root, "keyColours", loaded.keyColours, error) ||
        !readArea(root, "ledStatus", loaded.ledStatus.bytes, error))
        return false;

    if (const JsonValue* maps = root.find("keyMaps")) {
        if (!maps->isArray() || maps->toArray().size() != loaded.keyMaps.size()) {
            error = "\"keyMaps\" is not an array of 3 hex strings";
            return false;
        }
        for (std::size_t p = 0; p < loaded.keyMaps.size(); ++p) {
            if (!readHex(maps->toArray()[p], "keyMaps[" + std::to_string(p) + "]", loaded.keyMaps[p], error))
                return false;
        }
    }

    // The area follows the capacity the settings announce: a shorter stored
    // area is filled up with zeros; a longer one is refused.
    std::vector<std::uint8_t> macroArea = loaded.macroArea;
    if (const JsonValue* area = root.find("macroArea")) {
        if (!area->isString() || !fromHex(area->toString(), macroArea)) {
            error = "\"macroArea\" is not a hex string";
            return false;
        }
        if (macroArea.size() > loaded.macroCapacity()) {
            error = "\"macroArea\" holds " + std::to_string(macroArea.size()) +
                    " bytes, more than the capacity of " + std::to_string(loaded.macroCapacity());
            return false;
        }
    }
    macroArea.resize(loaded.macroCapacity(), 0);
    loaded.macroArea = std::move(macroArea);

    if (const JsonValue* boot = root.find("bootMode")) {
        if (!boot->isBool()) {
            error = "\"bootMode\" is not true or false";
            return false;
        }
        loaded.bootMode = boot->toBool();
    }
    memory = std::move(loaded);
    return true;
}

StateLoad loadStateFile(const std::filesystem::path& path, KeyboardMemory& memory, std::string& error)
{
    std::error_code code;
    if (!std::filesystem::exists(path, code)) {
        if (code) {
            error = path.string() + ": " + code.message();
            return StateLoad::Refused;
        }
        return StateLoad::Missing;
    }
    if (!std::filesystem::is_regular_file(path, code)) {
        error = path.string() + ": not a regular file";
        return StateLoad::Refused;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path.string() + ": cannot be opened for reading";
        return StateLoad::Refused;
    }
    // Read at most one byte past the limit, so a huge file is refused without being read whole.
    std::string text(kMaxStateFileSize + 1, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(std::size_t(in.gcount()));
    if (in.bad()) {
        error = path.string() + ": read error";
        return StateLoad::Refused;
    }
    if (!stateFromJson(text, memory, error)) {
        error = path.string() + ": " + error;
        return StateLoad::Refused;
    }
    return StateLoad::Loaded;
}

bool saveStateFile(const std::filesystem::path& path, const KeyboardMemory& memory, std::string& error)
{
    const std::string text = stateToJson(memory);
    std::random_device random;
    std::filesystem::path temporary = path;
    temporary += ".tmp" + std::to_string(random() % 1000000);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(text.data(), std::streamsize(text.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            error = temporary.string() + ": cannot be written";
            return false;
        }
    }
    std::error_code code;
    std::filesystem::rename(temporary, path, code);
    if (code) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        error = path.string() + ": " + code.message();
        return false;
    }
    return true;
}

} // namespace tesmarin::emulator
