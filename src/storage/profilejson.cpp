#include "storage/profilejson.h"

#include "model/boundedjson.h"
#include "model/textformat.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <optional>
#include <set>

namespace tesmarin::storage {

using model::AssignmentKind;
using model::KeyAssignment;
using model::MacroEvent;
using model::MacroRecord;
using model::ProfileImage;

namespace {

using Json = nlohmann::json;                // read: members in any order
using OrderedJson = nlohmann::ordered_json; // written: members in the order documented

constexpr std::string_view kFormat = "tesmarin profile";
constexpr int kVersion = 1;
// The document is five levels deep; anything much deeper is not an export.
constexpr int kMaxDepth = 16;

// Record indices below this are key catalogue rows.
constexpr int kKeyRows = int(model::KeyCatalogRowCount);
constexpr int kLastGKeyRecord = model::kGKeyBankBFirstRecord + model::kGKeyCount - 1;

// Kinds by name, in the order of their numbers.
constexpr std::array<std::string_view, 9> kKindNames{
    "default",    "disabled",   "key",   "launch program", "play macro",
    "stop macro", "text block", "media", "function",
};

// The largest value a kind with a range takes (media commands, functions).
constexpr std::uint32_t kLastMedia = model::MediaCount - 1;
constexpr std::uint32_t kLastFunction = 10;

bool isGKeyRecord(int index)
{
    return index >= model::kGKeyBankAFirstRecord && index <= kLastGKeyRecord;
}

// ---------------------------------------------------------------------------
// Names of keys and records, both ways.

class KeyNames
{
public:
    explicit KeyNames(const model::TextLookup& texts)
    {
        std::map<std::string, int> seen; // name -> row, or -1 once it is ambiguous
        for (int row = 0; row < kKeyRows; ++row) {
            const std::string_view textKey = model::keyCatalog()[std::size_t(row)].textKey;
            if (textKey.empty())
                continue;
            const std::string name = texts ? texts(textKey) : std::string();
            if (name.empty())
                continue;
            const auto [it, added] = seen.emplace(name, row);
            if (!added)
                it->second = -1;
        }
        for (int g = 0; g < model::kGKeyCount; ++g) {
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

    // The name of record `index`, empty when it has none.
    std::string recordName(int index) const
    {
        const auto it = m_nameOf.find(index);
        return it == m_nameOf.end() ? std::string() : it->second;
    }
    std::optional<int> recordIndex(const std::string& name) const
    {
        const auto it = m_indexOf.find(name);
        return it == m_indexOf.end() ? std::nullopt : std::optional<int>(it->second);
    }

    // A key by name, or by its KeyId when it has no name of its own.
    OrderedJson key(model::KeyId key) const
    {
        const std::size_t row = model::rowOf(key);
        if (row < std::size_t(kKeyRows) && model::keyIdOf(row) == key) {
            if (std::string name = recordName(int(row)); !name.empty())
                return name;
        }
        return key;
    }
    std::optional<model::KeyId> keyId(const std::string& name) const
    {
        const std::optional<int> index = recordIndex(name);
        if (!index || *index >= kKeyRows)
            return std::nullopt;
        return model::keyIdOf(std::size_t(*index));
    }

private:
    std::map<std::string, int> m_indexOf;
    std::map<int, std::string> m_nameOf;
};

// ---------------------------------------------------------------------------
// Bytes and texts.

// The bytes up to the last one that is not zero.
std::span<const std::uint8_t> trimmed(std::span<const std::uint8_t> bytes)
{
    std::size_t size = bytes.size();
    while (size > 0 && bytes[size - 1] == 0)
        --size;
    return bytes.first(size);
}

bool isZero(std::span<const std::uint8_t> bytes)
{
    return trimmed(bytes).empty();
}

// A text as a string, or as its UTF-16 units when it is not well-formed
// (a lone surrogate), so that it comes back unchanged.
void putText(OrderedJson& object, const char* name, std::u16string_view text)
{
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
// Export.

OrderedJson headerJson(const model::ImageHeader& h)
{
    const model::ImageHeader standard;
    OrderedJson header = OrderedJson::object();
    if (h.magic != standard.magic)
        header["magic"] = h.magic;
    if (h.headerSize != standard.headerSize)
        header["headerSize"] = h.headerSize;
    if (h.formatMajor != standard.formatMajor)
        header["formatMajor"] = h.formatMajor;
    if (h.formatMinor != standard.formatMinor)
        header["formatMinor"] = h.formatMinor;
    if (h.recordCount != standard.recordCount)
        header["recordCount"] = h.recordCount;
    if (!isZero(h.reserved))
        header["reserved"] = model::toHex(h.reserved);
    return header;
}

// The kind as its name, or as its number when the name would not hold the
// value (a media command or function outside its range) or it has none.
OrderedJson kindJson(const KeyAssignment& r)
{
    const auto kind = std::uint16_t(r.kind);
    if (kind >= kKindNames.size() || (r.kind == AssignmentKind::Key && r.value > 0xFFFF) ||
        (r.kind == AssignmentKind::Media && r.value > kLastMedia) ||
        (r.kind == AssignmentKind::Function && r.value > kLastFunction))
        return kind;
    return std::string(kKindNames[kind]);
}

OrderedJson recordJson(const ProfileImage& image, int profile, int index, const KeyNames& names)
{
    const KeyAssignment& r = *image.recordAt(profile, index);
    OrderedJson record = OrderedJson::object();
    if (const std::string name = names.recordName(index); !name.empty())
        record["key"] = name;
    else
        record["index"] = index;
    if (r.gkeyCode != 0)
        record["gkeyCode"] = r.gkeyCode;
    const OrderedJson kind = kindJson(r);
    record["kind"] = kind;
    const bool named = kind.is_string();
    if (named && r.kind == AssignmentKind::Key)
        record["sends"] = names.key(model::KeyId(r.value));
    else if (named && r.kind == AssignmentKind::PlayMacro)
        record["macro"] = r.value;
    else if (named && r.kind == AssignmentKind::Media)
        record["media"] = r.value;
    else if (named && r.kind == AssignmentKind::Function)
        record["function"] = r.value;
    else if (named && model::carriesText(r.kind) && !image.slotAt(profile, index)->isEmpty())
        putText(record, "text", image.slotAt(profile, index)->text()); // its offset is the writer's
    else if (r.value != 0)
        record["value"] = r.value;
    if (!isZero(r.reserved))
        record["reserved"] = model::toHex(r.reserved);
    return record;
}

bool isListed(const ProfileImage& image, int profile, int index)
{
    const KeyAssignment& r = *image.recordAt(profile, index);
    return isGKeyRecord(index) || r != KeyAssignment{} || !image.slotAt(profile, index)->isEmpty();
}

OrderedJson macroJson(const MacroRecord& m, const KeyNames& names)
{
    OrderedJson macro = {{"id", m.macroId}};
    putText(macro, "name", m.name());
    macro["repeat"] = m.repeatCount;
    if (m.isNew <= 1)
        macro["new"] = m.isNew == 1;
    else
        macro["new"] = m.isNew;
    OrderedJson events = OrderedJson::array();
    for (const MacroEvent& e : m.usedEvents()) {
        OrderedJson event = {{"key", names.key(e.key)}};
        if (e.direction == model::KeyDirection::Down || e.direction == model::KeyDirection::Up)
            event["action"] = e.direction == model::KeyDirection::Down ? "down" : "up";
        else
            event["action"] = std::uint16_t(e.direction);
        event["delayMs"] = e.delayMs;
        events.push_back(std::move(event));
    }
    macro["events"] = std::move(events);

    // What the program does not interpret: the name field after its
    // terminator, the reserved fields, events past the count.
    std::vector<std::uint8_t> tail;
    for (std::size_t i = m.name().size() + 1; i < MacroRecord::kNameUnits; ++i) {
        tail.push_back(std::uint8_t(m.nameUnits[i]));
        tail.push_back(std::uint8_t(m.nameUnits[i] >> 8));
    }
    std::vector<std::uint8_t> unused((model::kMaxMacroEventCount - m.usedEvents().size()) *
                                     MacroEvent::kSize);
    for (std::size_t i = m.usedEvents().size(), at = 0; i < model::kMaxMacroEventCount;
         ++i, at += MacroEvent::kSize)
        m.events[i].write(std::span(unused).subspan(at).first<MacroEvent::kSize>());
    if (!isZero(tail))
        macro["nameTail"] = model::toHex(trimmed(tail));
    if (m.reserved1 != 0 || m.reserved2 != 0 || m.reserved3 != 0)
        macro["reserved"] = {m.reserved1, m.reserved2, m.reserved3};
    if (!isZero(unused))
        macro["unusedEvents"] = model::toHex(trimmed(unused));
    return macro;
}

// ---------------------------------------------------------------------------
// Import. Every check throws a Refusal naming the place; profileFromJson
// catches it, so nothing escapes this file.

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
    Place operator/(std::string_view member) const
    {
        std::string escaped;
        for (char c : member)
            escaped += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
        return Place(m_pointer + "/" + escaped);
    }
    Place operator/(std::size_t index) const { return Place(m_pointer + "/" + std::to_string(index)); }
    [[noreturn]] void refuse(const std::string& message) const
    {
        throw Refusal{m_pointer.empty() ? "/" : m_pointer, message};
    }

private:
    explicit Place(std::string pointer) : m_pointer(std::move(pointer)) {}
    std::string m_pointer;
};

// An object whose members are all known; reading marks them.
class Members
{
public:
    Members(const Json& object, const Place& place, std::set<std::string_view> known)
        : m_object(object), m_place(place), m_known(std::move(known))
    {
        if (!object.is_object())
            place.refuse("expected an object");
        for (const auto& [name, value] : object.items()) {
            if (!m_known.contains(name))
                (place / name).refuse("unknown member \"" + name + "\"");
        }
    }

    const Json* find(std::string_view name) const
    {
        const auto it = m_object.find(name);
        return it == m_object.end() ? nullptr : &*it;
    }
    const Json& require(std::string_view name) const
    {
        const Json* value = find(name);
        if (!value)
            m_place.refuse("missing member \"" + std::string(name) + "\"");
        return *value;
    }
    Place at(std::string_view name) const { return m_place / name; }

private:
    const Json& m_object;
    Place m_place;
    std::set<std::string_view> m_known;
};

// The array member `name` of at most `most` items.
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
    if (!value.is_number_unsigned() && !(value.is_number_integer() && value.get<std::int64_t>() >= 0))
        place.refuse(value.is_number() ? "expected a whole number from 0 to " + std::to_string(last)
                                       : "expected a number");
    const auto number = value.get<std::uint64_t>();
    if (number > last)
        place.refuse("value " + std::to_string(number) + " is out of range 0-" + std::to_string(last));
    return number;
}

template <typename T>
T numberOf(const Json& value, const Place& place, std::uint64_t last = std::numeric_limits<T>::max())
{
    return T(unsignedOf(value, place, last));
}

const std::string& stringOf(const Json& value, const Place& place)
{
    if (!value.is_string())
        place.refuse("expected a string");
    return value.get_ref<const std::string&>();
}

// Hex digits for at most `out.size()` bytes, into the start of `out`.
void hexInto(const Json& value, const Place& place, std::span<std::uint8_t> out)
{
    std::vector<std::uint8_t> bytes;
    if (!model::fromHex(stringOf(value, place), bytes) || bytes.size() > out.size())
        place.refuse("expected at most " + std::to_string(out.size()) + " bytes as hex digits");
    std::copy(bytes.begin(), bytes.end(), out.begin());
}

// "name" as a string, or "nameUnits" as UTF-16 units; empty when neither.
std::optional<std::u16string> textOf(const Members& members, std::string_view name, std::size_t longest)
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
        for (std::size_t i = 0; i < units->size() && i <= longest; ++i)
            result += char16_t(numberOf<std::uint16_t>((*units)[i], place / i));
    } else {
        return std::nullopt;
    }
    if (result.size() > longest)
        place.refuse("text of " + std::to_string(result.size()) + " characters is longer than " +
                     std::to_string(longest));
    if (result.find(u'\0') != std::u16string::npos)
        place.refuse("text holds a NUL character");
    return result;
}

model::KeyId keyOf(const Json& value, const Place& place, const KeyNames& names)
{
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

AssignmentKind kindOf(const Json& value, const Place& place)
{
    if (value.is_string()) {
        for (std::size_t k = 0; k < kKindNames.size(); ++k) {
            if (kKindNames[k] == value.get_ref<const std::string&>())
                return AssignmentKind(k);
        }
        place.refuse("unknown kind \"" + value.get_ref<const std::string&>() + "\"");
    }
    if (!value.is_number())
        place.refuse("expected a kind name or number");
    return AssignmentKind(numberOf<std::uint16_t>(value, place));
}

void readHeader(const Json& value, const Place& place, model::ImageHeader& h)
{
    const Members m(value, place,
                    {"magic", "headerSize", "formatMajor", "formatMinor", "recordCount", "reserved"});
    if (const Json* v = m.find("magic"))
        h.magic = numberOf<std::uint16_t>(*v, m.at("magic"));
    if (const Json* v = m.find("headerSize"))
        h.headerSize = numberOf<std::uint16_t>(*v, m.at("headerSize"));
    if (const Json* v = m.find("formatMajor"))
        h.formatMajor = numberOf<std::uint16_t>(*v, m.at("formatMajor"));
    if (const Json* v = m.find("formatMinor"))
        h.formatMinor = numberOf<std::uint16_t>(*v, m.at("formatMinor"));
    if (const Json* v = m.find("recordCount"))
        h.recordCount = numberOf<std::uint16_t>(*v, m.at("recordCount"));
    if (const Json* v = m.find("reserved"))
        hexInto(*v, m.at("reserved"), h.reserved);
}

// The value member a kind uses, and the largest value it takes there.
struct ValueMember
{
    std::string_view name;
    std::uint64_t last;
};

ValueMember valueMemberOf(AssignmentKind kind, bool named)
{
    if (named) {
        switch (kind) {
        case AssignmentKind::Key:
            return {"sends", 0xFFFF};
        case AssignmentKind::PlayMacro:
            return {"macro", 0xFFFFFFFF};
        case AssignmentKind::Media:
            return {"media", kLastMedia};
        case AssignmentKind::Function:
            return {"function", kLastFunction};
        default:
            break;
        }
    }
    return {"value", 0xFFFFFFFF};
}

// A launch-program or text-block record without a text keeps its value, which
// a file reads as the offset of its text: it must point past the texts, or
// the file would show another record's text there.
struct TextlessRecord
{
    Place place;
    int profile;
    int index;
};

void readRecord(const Json& value, const Place& place, int profile, ProfileImage& image,
                const KeyNames& names, std::set<int>& seen, std::vector<TextlessRecord>& textless)
{
    const Members m(value, place,
                    {"key", "index", "gkeyCode", "kind", "sends", "macro", "media", "function", "value",
                     "text", "textUnits", "reserved"});
    int index = 0;
    if (m.find("key") && m.find("index"))
        place.refuse("give \"key\" or \"index\", not both");
    if (const Json* key = m.find("key")) {
        const std::optional<int> found = names.recordIndex(stringOf(*key, m.at("key")));
        if (!found)
            m.at("key").refuse("unknown key \"" + key->get<std::string>() + "\"");
        index = *found;
    } else {
        index = numberOf<int>(m.require("index"), m.at("index"), model::kRecordsPerArea - 1);
    }
    if (!seen.insert(index).second)
        place.refuse("record " + std::to_string(index) + " is listed twice in this profile");

    KeyAssignment r;
    const Json& kindValue = m.require("kind");
    r.kind = kindOf(kindValue, m.at("kind"));
    if (const Json* v = m.find("gkeyCode"))
        r.gkeyCode = numberOf<std::uint16_t>(*v, m.at("gkeyCode"));
    if (const Json* v = m.find("reserved"))
        hexInto(*v, m.at("reserved"), r.reserved);

    const ValueMember member = valueMemberOf(r.kind, kindValue.is_string());
    for (std::string_view other : {"sends", "macro", "media", "function", "value"}) {
        if (other != member.name && m.find(other))
            m.at(other).refuse("a record of this kind has no \"" + std::string(other) + "\"");
    }
    if (const Json* v = m.find(member.name)) {
        const Place at = m.at(member.name);
        r.value =
            member.name == "sends" ? keyOf(*v, at, names) : numberOf<std::uint32_t>(*v, at, member.last);
    }
    std::optional<std::u16string> text;
    if (model::carriesText(r.kind)) {
        text = textOf(m, "text",
                      r.kind == AssignmentKind::LaunchProgram ? kMaxProgramPathLength : kMaxTextBlockLength);
    } else if (m.find("text") || m.find("textUnits")) {
        m.at(m.find("text") ? "text" : "textUnits")
            .refuse("only launch-program and text-block records have a text");
    }
    if (text && m.find("value"))
        m.at("value").refuse("a record with a text has its offset from the file's layout, not \"value\"");
    *image.recordAt(profile, index) = r;
    if (text)
        image.setSlotText(profile, index, *text);
    else if (model::carriesText(r.kind))
        textless.push_back({place, profile, index});
}

void readProfiles(const Members& root, ProfileImage& image, const KeyNames& names)
{
    const Json& value = listOf(root, "profiles", model::kProfileAreaCount, "profiles");
    const Place place = root.at("profiles");
    std::set<int> areas;
    std::vector<TextlessRecord> textless;
    for (std::size_t p = 0; p < value.size(); ++p) {
        const Members m(value[p], place / p, {"profile", "records"});
        const int area = numberOf<int>(m.require("profile"), m.at("profile"), model::kProfileAreaCount - 1);
        if (!areas.insert(area).second)
            m.at("profile").refuse("profile " + std::to_string(area) + " is listed twice");
        const Json& records = listOf(m, "records", model::kRecordsPerArea, "records");
        std::set<int> seen;
        for (std::size_t i = 0; i < records.size(); ++i)
            readRecord(records[i], m.at("records") / i, area, image, names, seen, textless);
    }
    for (const TextlessRecord& r : textless) {
        const std::uint32_t offset = image.recordAt(r.profile, r.index)->value;
        if (offset < image.stringBytes())
            r.place.refuse("without a \"text\", its value " + std::to_string(offset) +
                           " would name another record's text (the texts take " +
                           std::to_string(image.stringBytes()) + " bytes)");
    }
}

MacroRecord readMacro(const Json& value, const Place& place, const KeyNames& names)
{
    const Members m(
        value, place,
        {"id", "name", "nameUnits", "repeat", "new", "events", "nameTail", "reserved", "unusedEvents"});
    MacroRecord macro;
    macro.macroId = numberOf<std::uint16_t>(m.require("id"), m.at("id"));
    macro.setName(textOf(m, "name", MacroRecord::kMaxNameLength).value_or(std::u16string()));
    macro.repeatCount = numberOf<std::uint8_t>(m.require("repeat"), m.at("repeat"));
    if (const Json* isNew = m.find("new"))
        macro.isNew = isNew->is_boolean() ? std::uint16_t(isNew->get<bool>())
                                          : numberOf<std::uint16_t>(*isNew, m.at("new"));

    const Json& events = listOf(m, "events", model::kMaxMacroEventCount, "events");
    // Bytes past the used events first: the used ones are written over them.
    if (const Json* unused = m.find("unusedEvents")) {
        std::vector<std::uint8_t> bytes((model::kMaxMacroEventCount - events.size()) * MacroEvent::kSize);
        hexInto(*unused, m.at("unusedEvents"), bytes);
        for (std::size_t i = events.size(), at = 0; i < model::kMaxMacroEventCount;
             ++i, at += MacroEvent::kSize)
            macro.events[i] =
                MacroEvent::read(std::span<const std::uint8_t>(bytes).subspan(at).first<MacroEvent::kSize>());
    }
    macro.eventCount = std::uint16_t(events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Members e(events[i], m.at("events") / i, {"key", "action", "delayMs"});
        MacroEvent& event = macro.events[i];
        event.key = keyOf(e.require("key"), e.at("key"), names);
        const Json& action = e.require("action");
        if (action == "down" || action == "up")
            event.direction = action == "down" ? model::KeyDirection::Down : model::KeyDirection::Up;
        else if (action.is_number())
            event.direction = model::KeyDirection(numberOf<std::uint16_t>(action, e.at("action")));
        else
            e.at("action").refuse("expected \"down\" or \"up\"");
        event.delayMs = numberOf<std::uint32_t>(e.require("delayMs"), e.at("delayMs"));
    }

    if (const Json* tail = m.find("nameTail")) {
        std::vector<std::uint8_t> bytes((MacroRecord::kNameUnits - macro.name().size() - 1) * 2);
        hexInto(*tail, m.at("nameTail"), bytes);
        for (std::size_t i = 0; i < bytes.size(); i += 2)
            macro.nameUnits[macro.name().size() + 1 + i / 2] = char16_t(bytes[i] | bytes[i + 1] << 8);
    }
    if (const Json* reserved = m.find("reserved")) {
        if (!reserved->is_array() || reserved->size() != 3)
            m.at("reserved").refuse("expected three numbers");
        macro.reserved1 = numberOf<std::uint8_t>((*reserved)[0], m.at("reserved") / 0);
        macro.reserved2 = numberOf<std::uint16_t>((*reserved)[1], m.at("reserved") / 1);
        macro.reserved3 = numberOf<std::uint16_t>((*reserved)[2], m.at("reserved") / 2);
    }
    return macro;
}

void readDocument(const Json& root, ProfileImage& image, const KeyNames& names)
{
    const Place place;
    const Members m(root, place, {"format", "version", "header", "device", "profiles", "macros"});
    if (stringOf(m.require("format"), m.at("format")) != kFormat)
        m.at("format").refuse("expected \"" + std::string(kFormat) + "\"");
    if (numberOf<int>(m.require("version"), m.at("version"), 0xFFFF) != kVersion)
        m.at("version").refuse("version " + std::to_string(kVersion) + " is the only one known");

    auto block = std::make_unique<model::ImageMainBlock>();
    if (const Json* header = m.find("header"))
        readHeader(*header, m.at("header"), block->header);
    if (const Json* device = m.find("device")) {
        block->deviceBlock.bytes = {};
        hexInto(*device, m.at("device"), block->deviceBlock.bytes);
    }
    image.setMainBlock(std::move(block));
    readProfiles(m, image, names);

    const Json& macros = listOf(m, "macros", model::kMaxMacroCount, "macros");
    std::vector<MacroRecord> list;
    list.reserve(macros.size());
    std::set<std::uint16_t> ids;
    for (std::size_t i = 0; i < macros.size(); ++i) {
        list.push_back(readMacro(macros[i], m.at("macros") / i, names));
        if (!ids.insert(list.back().macroId).second)
            (m.at("macros") / i / "id")
                .refuse("macro id " + std::to_string(list.back().macroId) + " is used twice");
    }
    image.setMacros(std::move(list));
}

} // namespace

std::string profileToJson(const ProfileImage& image, const model::TextLookup& texts)
{
    const KeyNames names(texts);
    const model::ImageMainBlock& block = *image.mainBlock();
    OrderedJson root = {{"format", kFormat}, {"version", kVersion}};
    if (OrderedJson header = headerJson(block.header); !header.empty())
        root["header"] = std::move(header);
    if (block.deviceBlock != model::ImageDeviceBlock{})
        root["device"] = model::toHex(block.deviceBlock.bytes);

    OrderedJson profiles = OrderedJson::array();
    for (int p = 0; p < model::kProfileAreaCount; ++p) {
        OrderedJson records = OrderedJson::array();
        for (int i = 0; i < model::kRecordsPerArea; ++i) {
            if (isListed(image, p, i))
                records.push_back(recordJson(image, p, i, names));
        }
        profiles.push_back({{"profile", p}, {"records", std::move(records)}});
    }
    root["profiles"] = std::move(profiles);

    OrderedJson macros = OrderedJson::array();
    for (const MacroRecord& m : image.macros())
        macros.push_back(macroJson(m, names));
    root["macros"] = std::move(macros);
    return root.dump(2, ' ', false, OrderedJson::error_handler_t::replace) + "\n";
}

bool profileFromJson(std::string_view json, const model::TextLookup& texts, ProfileImage& image,
                     std::string& error)
{
    const std::optional<Json> root = model::parseBoundedJson(json, {kMaxProfileJsonSize, kMaxDepth}, error);
    if (!root)
        return false;

    ProfileImage built;
    try {
        readDocument(*root, built, KeyNames(texts));
    } catch (const Refusal& refusal) {
        error = refusal.place + ": " + refusal.message;
        return false;
    }
    image = std::move(built);
    return true;
}

} // namespace tesmarin::storage
