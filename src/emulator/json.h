#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tesmarin::emulator {

// A small JSON value for the emulated keyboard's state file. The reader takes
// outside input: it bounds nesting depth and input size, never throws, and
// reports the first error with its line.
class JsonValue
{
public:
    using Array = std::vector<JsonValue>;
    using Object = std::vector<std::pair<std::string, JsonValue>>; // in file order

    JsonValue() = default; // null
    JsonValue(bool value) : m_value(value) {}
    JsonValue(double value) : m_value(value) {}
    JsonValue(int value) : m_value(double(value)) {}
    JsonValue(std::string value) : m_value(std::move(value)) {}
    JsonValue(const char* value) : m_value(std::string(value)) {}
    JsonValue(Array value) : m_value(std::move(value)) {}
    JsonValue(Object value) : m_value(std::move(value)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(m_value); }
    bool isBool() const { return std::holds_alternative<bool>(m_value); }
    bool isNumber() const { return std::holds_alternative<double>(m_value); }
    bool isString() const { return std::holds_alternative<std::string>(m_value); }
    bool isArray() const { return std::holds_alternative<Array>(m_value); }
    bool isObject() const { return std::holds_alternative<Object>(m_value); }

    // Each accessor asks for the type it returns; check first with is*().
    bool toBool() const { return std::get<bool>(m_value); }
    double toNumber() const { return std::get<double>(m_value); }
    const std::string& toString() const { return std::get<std::string>(m_value); }
    const Array& toArray() const { return std::get<Array>(m_value); }
    const Object& toObject() const { return std::get<Object>(m_value); }

    // The member named `key` of an object (the last one when repeated), or nullptr.
    const JsonValue* find(std::string_view key) const;

private:
    std::variant<std::monostate, bool, double, std::string, Array, Object> m_value;
};

struct JsonLimits
{
    std::size_t maxInput = 4 * 1024 * 1024;
    int maxDepth = 32;
};

struct JsonParseResult
{
    bool ok = false;
    JsonValue value;
    std::string error; // "line 3: expected ':'"
};

JsonParseResult parseJson(std::string_view text, const JsonLimits& limits = {});

// Two-space indented text ending in a newline.
std::string writeJson(const JsonValue& value);

} // namespace tesmarin::emulator
