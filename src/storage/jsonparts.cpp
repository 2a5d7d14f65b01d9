/*
 * Shared helpers for the JSON profile and macro files. KeyNames builds two maps between record
 * indices and names once, and both writers and readers consult them. Reading goes through Members,
 * which refuses unknown members as it is built, and through typed getters. Each getter throws a
 * Refusal carrying the JSON pointer that Place extends as the reader descends.
 */
#include "storage/jsonparts.h"

#include "model/textformat.h"

#include <algorithm>
#include <vector>

namespace tesmarin::storage::jsonparts {

// ---------------------------------------------------------------------------
// Key names.

KeyNames::KeyNames(const model::TextLookup& texts)
{
    // A name that two or more catalogue rows share is marked -1 and dropped below, so it names
    // neither row in either direction.
    std::map<std::string, int> seen; // name -> row, or -1 once it is ambiguous
    for (int row = 0; row < kKeyRows; ++row) {
        const std::string_view textKey = model::keyCatalog()[std::size_t(row)].textKey;
        if (textKey.empty())
            continue;
        // A null lookup gives no catalogue names, which leaves only the G-key names.
        const std::string name = texts ? texts(textKey) : std::string();
        if (name.empty())
            continue;
        const auto [it, added] = seen.emplace(name, row);
        if (!added)
            it->second = -1;
    }
    for (int g = 0; g < model::kGKeyCount; ++g) {
        // emplace does not overwrite, so a catalogue text equal to a G-key name keeps its
        // catalogue row, or stays ambiguous.
        seen.emplace("G" + std::to_string(g + 1) + " bank A", model::kGKeyBankAFirstRecord + g);
        seen.emplace("G" + std::to_string(g + 1) + " bank B", model::kGKeyBankBFirstRecord + g);
    }
    for (const auto& [name, index] : seen) {
        if (index >= 0) {
            m_indexOf.emplace(name, index);
            m_nameOf.emplace(index, name);
        }
    }
}

std::string KeyNames::recordName(int index) const
{
    const auto it = m_nameOf.find(index);
    return it == m_nameOf.end() ? std::string() : it->second;
}

std::optional<int> KeyNames::recordIndex(const std::string& name) const
{
    const auto it = m_indexOf.find(name);
    return it == m_indexOf.end() ? std::nullopt : std::optional<int>(it->second);
}

OrderedJson KeyNames::key(model::KeyId key) const
{
    const std::size_t row = model::rowOf(key);
    // Only a key whose catalogue row maps back to the same KeyId is written by name; any other
    // key, and any row without a name, is written as its number.
    if (row < std::size_t(kKeyRows) && model::keyIdOf(row) == key) {
        if (std::string name = recordName(int(row)); !name.empty())
            return name;
    }
    return key;
}

std::optional<model::KeyId> KeyNames::keyId(const std::string& name) const
{
    const std::optional<int> index = recordIndex(name);
    // Indices from kKeyRows up are G-key records, not keys, so their names are refused here.
    if (!index || *index >= kKeyRows)
        return std::nullopt;
    return model::keyIdOf(std::size_t(*index));
}

// ---------------------------------------------------------------------------
// Writing.

std::span<const std::uint8_t> trimmed(std::span<const std::uint8_t> bytes)
{
    // For example, {1, 0, 2, 0, 0} trims to {1, 0, 2}; an all-zero span trims to empty.
    std::size_t size = bytes.size();
    while (size > 0 && bytes[size - 1] == 0)
        --size;
    return bytes.first(size);
}

bool isZero(std::span<const std::uint8_t> bytes)
{
    return trimmed(bytes).empty();
}

void putText(OrderedJson& object, const char* name, std::u16string_view text)
{
    // A lone surrogate cannot be written as UTF-8, so its units go out as numbers under name +
    // "Units", which textOf reads back.
    if (model::isWellFormedUtf16(text)) {
        object[name] = model::toUtf8(text);
        return;
    }
    OrderedJson units = OrderedJson::array();
    for (char16_t unit : text)
        units.push_back(std::uint16_t(unit));
    object[std::string(name) + "Units"] = std::move(units);
}

// ---------------------------------------------------------------------------
// Reading.

Place Place::operator/(std::string_view member) const
{
    std::string escaped;
    // This is JSON pointer escaping: "~" becomes "~0" and "/" becomes "~1", so the member "a/b"
    // adds "/a~1b".
    for (char c : member)
        escaped += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
    return Place(m_pointer + "/" + escaped);
}

Place Place::operator/(std::size_t index) const
{
    return Place(m_pointer + "/" + std::to_string(index));
}

void Place::refuse(const std::string& message) const
{
    // The root's pointer is empty, so it is reported as "/" to keep the place from being blank.
    throw Refusal{m_pointer.empty() ? "/" : m_pointer, message};
}

// The object is held by reference and the known names as views, so both must outlive this Members.
Members::Members(const Json& object, const Place& place, std::set<std::string_view> known)
    : m_object(object), m_place(place), m_known(std::move(known))
{
    if (!object.is_object())
        place.refuse("expected an object");
    for (const auto& [name, value] : object.items()) {
        if (!m_known.contains(name))
            (place / name).refuse("unknown member \"" + name + "\"");
    }
}

const Json* Members::find(std::string_view name) const
{
    const auto it = m_object.find(name);
    return it == m_object.end() ? nullptr : &*it;
}

const Json& Members::require(std::string_view name) const
{
    const Json* value = find(name);
    // A missing member is reported at the enclosing object's place, since it has no place of its
    // own.
    if (!value)
        m_place.refuse("missing member \"" + std::string(name) + "\"");
    return *value;
}

void requireFormat(const Members& document, std::string_view format, int version)
{
    if (stringOf(document.require("format"), document.at("format")) != format)
        document.at("format").refuse("expected \"" + std::string(format) + "\"");
    // The version is first bounded to 0xFFFF, so a larger number is refused as out of range rather
    // than as the wrong version.
    if (numberOf<int>(document.require("version"), document.at("version"), 0xFFFF) != version)
        document.at("version").refuse("version " + std::to_string(version) + " is the only one known");
}

const Json& listOf(const Members& members, std::string_view name, std::size_t most, const std::string& items)
{
    const Json& list = members.require(name);
    if (!list.is_array())
        members.at(name).refuse("expected an array of " + items);
    if (list.size() > most)
        members.at(name).refuse(std::to_string(list.size()) + " " + items + ", more than " +
                                std::to_string(most));
    return list;
}

std::uint64_t unsignedOf(const Json& value, const Place& place, std::uint64_t last)
{
    // Accepts unsigned numbers and non-negative signed ones. A float such as 1.5, or -1, gets the
    // whole-number message; a string gets the plain one.
    if (!value.is_number_unsigned() && !(value.is_number_integer() && value.get<std::int64_t>() >= 0))
        place.refuse(value.is_number() ? "expected a whole number from 0 to " + std::to_string(last)
                                       : "expected a number");
    const auto number = value.get<std::uint64_t>();
    // With last 255, a value of 300 is refused as "value 300 is out of range 0-255".
    if (number > last)
        place.refuse("value " + std::to_string(number) + " is out of range 0-" + std::to_string(last));
    return number;
}

const std::string& stringOf(const Json& value, const Place& place)
{
    if (!value.is_string())
        place.refuse("expected a string");
    return value.get_ref<const std::string&>();
}

void hexInto(const Json& value, const Place& place, std::span<std::uint8_t> out)
{
    std::vector<std::uint8_t> bytes;
    if (!model::fromHex(stringOf(value, place), bytes) || bytes.size() > out.size())
        place.refuse("expected at most " + std::to_string(out.size()) + " bytes as hex digits");
    // Only the decoded bytes are written: with a four-byte out, "0A0B" fills the first two bytes
    // and leaves the rest as they were.
    std::copy(bytes.begin(), bytes.end(), out.begin());
}

std::optional<std::u16string> textOf(const Members& members, std::string_view name, std::size_t longest,
                                     LongText longText)
{
    const std::string unitsName = std::string(name) + "Units";
    const Json* text = members.find(name);
    const Json* units = members.find(unitsName);
    if (text && units)
        members.at(unitsName).refuse("give \"" + std::string(name) + "\" or \"" + unitsName + "\", not both");
    std::u16string result;
    Place place = members.at(text ? name : unitsName);
    if (text) {
        // The parser has checked that strings are UTF-8.
        result = model::toUtf16(stringOf(*text, place));
    } else if (units) {
        if (!units->is_array())
            place.refuse("expected an array of UTF-16 units");
        // A text that is cut is checked whole; one that is refused only up to
        // the unit that makes it too long.
        const std::size_t read =
            longText == LongText::Cut ? units->size() : std::min(units->size(), longest + 1);
        // With longest 3 and an array of ten units, Refuse reads four units and reports a text of
        // 4 characters.
        for (std::size_t i = 0; i < read; ++i)
            result += char16_t(numberOf<std::uint16_t>((*units)[i], place / i));
    } else {
        return std::nullopt;
    }
    if (result.size() > longest && longText == LongText::Refuse)
        place.refuse("text of " + std::to_string(result.size()) + " characters is longer than " +
                     std::to_string(longest));
    // The NUL check follows the length check, so an overlong text is reported as too long even
    // when it holds a NUL.
    if (result.find(u'\0') != std::u16string::npos)
        place.refuse("text holds a NUL character");
    // Only Cut reaches this line with an overlong text, and leadingUnits decides where it is cut.
    if (result.size() > longest)
        result.resize(model::leadingUnits(result, longest).size());
    return result;
}

model::KeyId keyOf(const Json& value, const Place& place, const KeyNames& names)
{
    // A name is looked up among catalogue keys only, so a G-key record name is an unknown key
    // here.
    if (value.is_string()) {
        const std::optional<model::KeyId> key = names.keyId(value.get_ref<const std::string&>());
        if (!key)
            place.refuse("unknown key \"" + value.get_ref<const std::string&>() + "\"");
        return *key;
    }
    if (!value.is_number())
        place.refuse("expected a key name or a KeyId");
    return numberOf<model::KeyId>(value, place);
}

} // namespace tesmarin::storage::jsonparts
