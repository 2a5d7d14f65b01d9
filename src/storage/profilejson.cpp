/*
 * Turns a profile image into ordered JSON and back. Export walks the header (only members that
 * differ from a default-constructed header), the device block when it differs from the default,
 * each of the four record areas and the macros. Import parses the text with size and depth limits,
 * then readDocument fills a fresh image; each check throws a Refusal at the first bad member, and
 * profileFromJson turns that into the error text. The caller's image is replaced only when the
 * whole document has been read. Text-carrying records without a text are checked last, once every
 * text has been added and stringBytes is final.
 */
#include "storage/profilejson.h"

#include "model/boundedjson.h"
#include "model/textformat.h"
#include "storage/jsonparts.h"

#include <array>
#include <optional>
#include <set>

namespace tesmarin::storage {

using model::AssignmentKind;
using model::KeyAssignment;
using model::MacroRecord;
using model::ProfileImage;

namespace {

using namespace jsonparts;

// Written first on export; requireFormat checks both on import.
constexpr std::string_view kFormat = "tesmarin profile";
constexpr int kVersion = 1;
// The document is five levels deep; anything much deeper is not an export.
constexpr int kMaxDepth = 16;

// Every record from the first of bank A up to the last of bank B, inclusive, counts as a G-key
// record.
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
// Export.

OrderedJson headerJson(const model::ImageHeader& h)
{
    // A header whose members all match these gives an empty object, which profileToJson leaves
    // out; readHeader sets only the members present.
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
    // A kind that falls back to its number makes recordJson write its value under "value", and
    // import then reads it back with the 32-bit limit. For example, a key record whose value is
    // 65536 exports as kind 2 with "value": 65536 and comes back unchanged.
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
    // A record that KeyNames cannot name is given by its index.
    if (const std::string name = names.recordName(index); !name.empty())
        record["key"] = name;
    else
        record["index"] = index;
    if (r.gkeyCode != 0)
        record["gkeyCode"] = r.gkeyCode;
    const OrderedJson kind = kindJson(r);
    record["kind"] = kind;
    // Only a named kind gets its own value member; a numbered kind keeps the raw value under
    // "value".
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

// G-key records are listed even when all zero; any other record only when it differs from a zero
// record or has a text.
bool isListed(const ProfileImage& image, int profile, int index)
{
    const KeyAssignment& r = *image.recordAt(profile, index);
    return isGKeyRecord(index) || r != KeyAssignment{} || !image.slotAt(profile, index)->isEmpty();
}

// ---------------------------------------------------------------------------
// Import. Every check throws a Refusal naming the place; profileFromJson
// catches it, so nothing escapes this file.

AssignmentKind kindOf(const Json& value, const Place& place)
{
    if (value.is_string()) {
        for (std::size_t k = 0; k < kKindNames.size(); ++k) {
            // Position in kKindNames is the kind's number, so the names must stay in enum order.
            if (kKindNames[k] == value.get_ref<const std::string&>())
                return AssignmentKind(k);
        }
        place.refuse("unknown kind \"" + value.get_ref<const std::string&>() + "\"");
    }
    if (!value.is_number())
        place.refuse("expected a kind name or number");
    // Any number that fits 16 bits is accepted, including kinds that have no name.
    return AssignmentKind(numberOf<std::uint16_t>(value, place));
}

void readHeader(const Json& value, const Place& place, model::ImageHeader& h)
{
    // Members is given the only member names allowed here; each value is then read only when
    // present.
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

// The limits match kindJson's thresholds, so every value export writes under a named member is
// accepted here again.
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
        // An index is bounded to kRecordsPerArea - 1.
        index = numberOf<int>(m.require("index"), m.at("index"), model::kRecordsPerArea - 1);
    }
    // One set per profile catches a record named once by "key" and again by "index", since both
    // resolve to the same number.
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
    // The kind's own value member is the only one allowed; for example "macro" on a key record is
    // refused.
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
    // A text's offset comes from where the writer places it, so a value given with it would be
    // meaningless.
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
        // Area numbers run from 0 to kProfileAreaCount - 1, and each may appear once.
        const int area = numberOf<int>(m.require("profile"), m.at("profile"), model::kProfileAreaCount - 1);
        if (!areas.insert(area).second)
            m.at("profile").refuse("profile " + std::to_string(area) + " is listed twice");
        const Json& records = listOf(m, "records", model::kRecordsPerArea, "records");
        std::set<int> seen;
        for (std::size_t i = 0; i < records.size(); ++i)
            readRecord(records[i], m.at("records") / i, area, image, names, seen, textless);
    }
    // When the texts take 12 bytes, a textless record with value 4 is refused; value 12 or more
    // points past every text and is kept.
    for (const TextlessRecord& r : textless) {
        const std::uint32_t offset = image.recordAt(r.profile, r.index)->value;
        if (offset < image.stringBytes())
            r.place.refuse("without a \"text\", its value " + std::to_string(offset) +
                           " would name another record's text (the texts take " +
                           std::to_string(image.stringBytes()) + " bytes)");
    }
}

void readDocument(const Json& root, ProfileImage& image, const KeyNames& names)
{
    const Place place;
    const Members m(root, place, {"format", "version", "header", "device", "profiles", "macros"});
    requireFormat(m, kFormat, kVersion);

    auto block = std::make_unique<model::ImageMainBlock>();
    if (const Json* header = m.find("header"))
        readHeader(*header, m.at("header"), block->header);
    if (const Json* device = m.find("device")) {
        // The device bytes are cleared before hexInto fills them from the member.
        block->deviceBlock.bytes = {};
        hexInto(*device, m.at("device"), block->deviceBlock.bytes);
    }
    image.setMainBlock(std::move(block));
    readProfiles(m, image, names);

    const Json& macros = listOf(m, "macros", model::kMaxMacroCount, "macros");
    std::vector<MacroRecord> list;
    list.reserve(macros.size());
    // Ids must be unique across the list; the refusal names the macro's "id" member.
    std::set<std::uint16_t> ids;
    for (std::size_t i = 0; i < macros.size(); ++i) {
        list.push_back(readMacro(macros[i], m.at("macros") / i, names, MacroForm::InProfile));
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
    // Every area is written, also one with no listed records, so each appears in the output.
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
        macros.push_back(macroJson(m, names, MacroForm::InProfile));
    root["macros"] = std::move(macros);
    // ensure_ascii is off, and the replace handler substitutes invalid UTF-8 instead of throwing.
    return root.dump(2, ' ', false, OrderedJson::error_handler_t::replace) + "\n";
}

bool profileFromJson(std::string_view json, const model::TextLookup& texts, ProfileImage& image,
                     std::string& error)
{
    // The parser fills error itself when the text is too large, too deep or not JSON.
    const std::optional<Json> root = model::parseBoundedJson(json, {kMaxProfileJsonSize, kMaxDepth}, error);
    if (!root)
        return false;

    // Reading into a separate image keeps the caller's image untouched when any check refuses.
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
