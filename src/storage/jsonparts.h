#pragma once

// The pieces the readable JSON files share (profiles, profilejson.h; single
// macros, macrojson.h): key names both ways, reading outside JSON member by
// member with refusals that name the place, and the macro object, which both
// files hold. Internal to the storage library.

#include "model/keycatalog.h"
#include "model/profileimage.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace tesmarin::storage::jsonparts {

using Json = nlohmann::json;                // read: members in any order
using OrderedJson = nlohmann::ordered_json; // written: members in the order documented

// Record indices below this are key catalogue rows.
inline constexpr int kKeyRows = int(model::KeyCatalogRowCount);

// ---------------------------------------------------------------------------
// Names of keys and records, both ways: keys by their English texts (a text
// two keys share names neither), G-key records as "G1 bank A" ... "G9 bank B".

class KeyNames
{
public:
    explicit KeyNames(const model::TextLookup& texts);

    // The name of record `index`, empty when it has none.
    std::string recordName(int index) const;
    std::optional<int> recordIndex(const std::string& name) const;

    // A key by name, or by its KeyId when it has no name of its own.
    OrderedJson key(model::KeyId key) const;
    std::optional<model::KeyId> keyId(const std::string& name) const;

private:
    std::map<std::string, int> m_indexOf;
    std::map<int, std::string> m_nameOf;
};

// ---------------------------------------------------------------------------
// Writing.

// The bytes up to the last one that is not zero.
std::span<const std::uint8_t> trimmed(std::span<const std::uint8_t> bytes);
bool isZero(std::span<const std::uint8_t> bytes);

// A text as the string member `name`, or as its UTF-16 units in `nameUnits`
// when it is not well-formed (a lone surrogate), so that it comes back unchanged.
void putText(OrderedJson& object, const char* name, std::u16string_view text);

// ---------------------------------------------------------------------------
// Reading. Every check throws a Refusal naming the place; the public readers
// catch it, so nothing escapes the storage library.

struct Refusal
{
    std::string place;
    std::string message;
};

// A place in the document, as a JSON pointer.
class Place
{
public:
    Place() = default;
    Place operator/(std::string_view member) const;
    Place operator/(std::size_t index) const;
    [[noreturn]] void refuse(const std::string& message) const;

private:
    explicit Place(std::string pointer) : m_pointer(std::move(pointer)) {}
    std::string m_pointer;
};

// An object whose members are all known; anything else is refused.
class Members
{
public:
    Members(const Json& object, const Place& place, std::set<std::string_view> known);

    const Json* find(std::string_view name) const;
    const Json& require(std::string_view name) const;
    Place at(std::string_view name) const { return m_place / name; }

private:
    const Json& m_object;
    Place m_place;
    std::set<std::string_view> m_known;
};

// The members "format" (this string) and "version" (this number) of a document.
void requireFormat(const Members& document, std::string_view format, int version);

// The array member `name` of at most `most` items.
const Json& listOf(const Members& members, std::string_view name, std::size_t most, const std::string& items);

std::uint64_t unsignedOf(const Json& value, const Place& place, std::uint64_t last);

template <typename T>
T numberOf(const Json& value, const Place& place, std::uint64_t last = std::numeric_limits<T>::max())
{
    return T(unsignedOf(value, place, last));
}

const std::string& stringOf(const Json& value, const Place& place);

// Hex digits for at most `out.size()` bytes, into the start of `out`.
void hexInto(const Json& value, const Place& place, std::span<std::uint8_t> out);

// What a text longer than its field gets.
enum class LongText
{
    Refuse,
    Cut,
};

// "name" as a string, or "nameUnits" as UTF-16 units; nullopt when neither.
std::optional<std::u16string> textOf(const Members& members, std::string_view name, std::size_t longest,
                                     LongText longText = LongText::Refuse);

// A key by name, or by its KeyId as a number.
model::KeyId keyOf(const Json& value, const Place& place, const KeyNames& names);

// ---------------------------------------------------------------------------
// The macro object.

enum class MacroForm
{
    // An entry of a profile's "macros": with its id and whether it is new,
    // and every byte of the record the program does not interpret, so the
    // record comes back byte for byte.
    InProfile,
    // A macro file of its own, for sharing: its format and version, the name
    // (a longer one is cut to the field), repeat count and events; no id.
    File,
};

OrderedJson macroJson(const model::MacroRecord& macro, const KeyNames& names, MacroForm form);
model::MacroRecord readMacro(const Json& value, const Place& place, const KeyNames& names, MacroForm form);

} // namespace tesmarin::storage::jsonparts
