/*
 * Converts macro records to and from JSON in two forms. File is the shareable macro file.
 * InProfile adds the id, the new flag and the record bytes the program does not interpret.
 * macroJson and readMacro serve both forms, and the public functions wrap the File form with size
 * and depth limits and atomic writes. Errors found while reading are thrown as Refusal and turned
 * into an error string in macroFromJson. addImportedMacro and importMacro give an incoming macro
 * the smallest free id of a list.
 */
#include "storage/macrojson.h"

#include "model/atomicfile.h"
#include "model/boundedjson.h"
#include "model/macrolist.h"
#include "model/textformat.h"
#include "storage/jsonparts.h"

#include <fstream>
#include <optional>

namespace tesmarin::storage {

using model::MacroEvent;
using model::MacroRecord;

namespace jsonparts {

namespace {

constexpr std::string_view kMacroFormat = "tesmarin macro";
constexpr int kMacroVersion = 1;

// Only the used events are written. A direction other than down or up is written as its number, so
// it round-trips through readEvents.
OrderedJson eventsJson(const MacroRecord& m, const KeyNames& names)
{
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
    return events;
}

// What the program does not interpret: the name field after its terminator,
// the reserved fields, events past the count.
void putUninterpreted(OrderedJson& macro, const MacroRecord& m)
{
    // Collects the name field's units after the terminator as little-endian byte pairs. For the
    // name "Hi" that is unit 3 onward, since unit 2 holds the terminator.
    std::vector<std::uint8_t> tail;
    for (std::size_t i = m.name().size() + 1; i < MacroRecord::kNameUnits; ++i) {
        tail.push_back(std::uint8_t(m.nameUnits[i]));
        tail.push_back(std::uint8_t(m.nameUnits[i] >> 8));
    }
    // Serialises every event slot past the used count, MacroEvent::kSize bytes each. With 2 used
    // events, that is every slot from index 2 to the last.
    std::vector<std::uint8_t> unused((model::kMaxMacroEventCount - m.usedEvents().size()) *
                                     MacroEvent::kSize);
    for (std::size_t i = m.usedEvents().size(), at = 0; i < model::kMaxMacroEventCount;
         ++i, at += MacroEvent::kSize)
        m.events[i].write(std::span(unused).subspan(at).first<MacroEvent::kSize>());
    // Each member is written only when something in it is non-zero, so a macro whose uninterpreted
    // bytes are all zero adds none of them.
    if (!isZero(tail))
        macro["nameTail"] = model::toHex(trimmed(tail));
    if (m.reserved1 != 0 || m.reserved2 != 0 || m.reserved3 != 0)
        macro["reserved"] = {m.reserved1, m.reserved2, m.reserved3};
    if (!isZero(unused))
        macro["unusedEvents"] = model::toHex(trimmed(unused));
}

void readEvents(const Json& events, const Place& place, MacroRecord& macro, const KeyNames& names)
{
    // The count is the array's length, which listOf in readMacro has already bounded by
    // kMaxMacroEventCount, so every index below fits the events array.
    macro.eventCount = std::uint16_t(events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Members e(events[i], place / i, {"key", "action", "delayMs"});
        MacroEvent& event = macro.events[i];
        event.key = keyOf(e.require("key"), e.at("key"), names);
        const Json& action = e.require("action");
        // A number is taken as a raw direction, mirroring eventsJson. Anything else is refused at
        // this action's place.
        if (action == "down" || action == "up")
            event.direction = action == "down" ? model::KeyDirection::Down : model::KeyDirection::Up;
        else if (action.is_number())
            event.direction = model::KeyDirection(numberOf<std::uint16_t>(action, e.at("action")));
        else
            e.at("action").refuse("expected \"down\" or \"up\"");
        event.delayMs = numberOf<std::uint32_t>(e.require("delayMs"), e.at("delayMs"));
    }
}

// Bytes past the used events; read before the events, which are written over them.
void readUnusedEvents(const Members& m, std::size_t used, MacroRecord& macro)
{
    const Json* unused = m.find("unusedEvents");
    if (!unused)
        return;
    // The buffer spans exactly the slots past the used events, as putUninterpreted laid them out.
    // hexInto fills it before each slot is decoded.
    std::vector<std::uint8_t> bytes((model::kMaxMacroEventCount - used) * MacroEvent::kSize);
    hexInto(*unused, m.at("unusedEvents"), bytes);
    for (std::size_t i = used, at = 0; i < model::kMaxMacroEventCount; ++i, at += MacroEvent::kSize)
        macro.events[i] =
            MacroEvent::read(std::span<const std::uint8_t>(bytes).subspan(at).first<MacroEvent::kSize>());
}

void readNameTailAndReserved(const Members& m, MacroRecord& macro)
{
    if (const Json* tail = m.find("nameTail")) {
        // The tail starts after the name's terminator. For a 5-unit name it fills units 6 onward,
        // two little-endian bytes per unit.
        std::vector<std::uint8_t> bytes((MacroRecord::kNameUnits - macro.name().size() - 1) * 2);
        hexInto(*tail, m.at("nameTail"), bytes);
        for (std::size_t i = 0; i < bytes.size(); i += 2)
            macro.nameUnits[macro.name().size() + 1 + i / 2] = char16_t(bytes[i] | bytes[i + 1] << 8);
    }
    if (const Json* reserved = m.find("reserved")) {
        // "reserved" must be an array of exactly three numbers, read into fields of 8, 16 and 16
        // bits.
        if (!reserved->is_array() || reserved->size() != 3)
            m.at("reserved").refuse("expected three numbers");
        macro.reserved1 = numberOf<std::uint8_t>((*reserved)[0], m.at("reserved") / 0);
        macro.reserved2 = numberOf<std::uint16_t>((*reserved)[1], m.at("reserved") / 1);
        macro.reserved3 = numberOf<std::uint16_t>((*reserved)[2], m.at("reserved") / 2);
    }
}

} // namespace

OrderedJson macroJson(const MacroRecord& m, const KeyNames& names, MacroForm form)
{
    const bool inProfile = form == MacroForm::InProfile;
    OrderedJson macro = OrderedJson::object();
    if (inProfile) {
        macro["id"] = m.macroId;
    } else {
        macro["format"] = kMacroFormat;
        macro["version"] = kMacroVersion;
    }
    putText(macro, "name", m.name());
    macro["repeat"] = m.repeatCount;
    // An isNew of 0 or 1 is written as a boolean. Any other value stays a number, so readMacro
    // restores it exactly.
    if (inProfile && m.isNew <= 1)
        macro["new"] = m.isNew == 1;
    else if (inProfile)
        macro["new"] = m.isNew;
    macro["events"] = eventsJson(m, names);
    if (inProfile)
        putUninterpreted(macro, m);
    return macro;
}

MacroRecord readMacro(const Json& value, const Place& place, const KeyNames& names, MacroForm form)
{
    const bool inProfile = form == MacroForm::InProfile;
    // The allowed member names differ by form. An id, a new flag or uninterpreted bytes inside a
    // macro file are therefore not accepted.
    const Members m(
        value, place,
        inProfile ? std::set<std::string_view>{"id", "name", "nameUnits", "repeat", "new", "events",
                                               "nameTail", "reserved", "unusedEvents"}
                  : std::set<std::string_view>{"format", "version", "name", "nameUnits", "repeat", "events"});
    MacroRecord macro;
    if (inProfile)
        macro.macroId = numberOf<std::uint16_t>(m.require("id"), m.at("id"));
    else
        requireFormat(m, kMacroFormat, kMacroVersion);
    // A profile keeps its names as they are; a macro shared from elsewhere
    // joins a list whose names are cut to the field, as the editor cuts them.
    macro.setName(textOf(m, "name", MacroRecord::kMaxNameLength, inProfile ? LongText::Refuse : LongText::Cut)
                      .value_or(std::u16string()));
    macro.repeatCount = numberOf<std::uint8_t>(m.require("repeat"), m.at("repeat"));
    if (const Json* isNew = m.find("new"))
        macro.isNew = isNew->is_boolean() ? std::uint16_t(isNew->get<bool>())
                                          : numberOf<std::uint16_t>(*isNew, m.at("new"));

    // listOf bounds the events array at kMaxMacroEventCount before any event is read.
    const Json& events = listOf(m, "events", model::kMaxMacroEventCount, "events");
    readUnusedEvents(m, events.size(), macro);
    readEvents(events, m.at("events"), macro, names);
    // The name tail's position follows the name's length, so it is read only after setName.
    readNameTailAndReserved(m, macro);
    return macro;
}

} // namespace jsonparts

namespace {

// The macro file is three levels deep; anything much deeper is not one.
constexpr int kMaxMacroJsonDepth = 8;

} // namespace

// The File form leaves out the id, the new flag and the uninterpreted bytes.
std::string macroToJson(const MacroRecord& macro, const model::TextLookup& texts)
{
    const jsonparts::OrderedJson json =
        jsonparts::macroJson(macro, jsonparts::KeyNames(texts), jsonparts::MacroForm::File);
    // The replace handler substitutes invalid UTF-8 during dump instead of throwing.
    return json.dump(2, ' ', false, jsonparts::OrderedJson::error_handler_t::replace) + "\n";
}

bool macroFromJson(std::string_view json, const model::TextLookup& texts, MacroRecord& macro,
                   std::string& error)
{
    // Size and nesting depth are limited before any member is looked at.
    const std::optional<jsonparts::Json> root =
        model::parseBoundedJson(json, {kMaxMacroJsonSize, kMaxMacroJsonDepth}, error);
    if (!root)
        return false;
    try {
        // macro is assigned only after readMacro returns, so a refused file leaves it untouched.
        macro = jsonparts::readMacro(*root, jsonparts::Place(), jsonparts::KeyNames(texts),
                                     jsonparts::MacroForm::File);
    } catch (const jsonparts::Refusal& refusal) {
        error = refusal.place + ": " + refusal.message;
        return false;
    }
    return true;
}

bool writeMacroFile(const std::filesystem::path& path, const MacroRecord& macro,
                    const model::TextLookup& texts, std::string& error)
{
    const std::string json = macroToJson(macro, texts);
    std::error_code failure;
    // The JSON text's bytes are written as they are, so the file holds exactly macroToJson's
    // output.
    if (model::writeFileAtomically(path, {reinterpret_cast<const std::uint8_t*>(json.data()), json.size()},
                                   failure))
        return true;
    error = "cannot be written: " + failure.message();
    return false;
}

bool readMacroFile(const std::filesystem::path& path, const model::TextLookup& texts, MacroRecord& macro,
                   std::string& error)
{
    std::error_code failure;
    std::ifstream in(path, std::ios::binary);
    // A directory counts as a file that cannot be opened. exists then separates that case from a
    // path that is missing.
    if (!in || std::filesystem::is_directory(path, failure)) {
        error = std::filesystem::exists(path, failure) ? "cannot be opened" : "no such file";
        return false;
    }
    // One byte more than the largest file tells a larger one.
    std::string text(kMaxMacroJsonSize + 1, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    // gcount gives what was actually read. For any file within the limit, this is less than the
    // buffer.
    text.resize(std::size_t(in.gcount()));
    if (in.bad()) {
        error = "read error";
        return false;
    }
    if (text.size() > kMaxMacroJsonSize) {
        error = "larger than " + std::to_string(kMaxMacroJsonSize) + " bytes";
        return false;
    }
    return macroFromJson(text, texts, macro, error);
}

std::uint16_t addImportedMacro(std::vector<MacroRecord>& macros, const MacroRecord& macro, ImportedMacro as)
{
    if (macros.size() >= model::kMaxMacroCount)
        return 0;
    // The size check comes first. A 0 from smallestFreeMacroId also leaves the list untouched.
    const std::uint16_t id = model::smallestFreeMacroId(macros);
    if (id == 0)
        return 0;
    MacroRecord& added = macros.emplace_back(macro);
    added.macroId = id;
    added.isNew = as == ImportedMacro::NotApplied ? 1 : 0;
    return id;
}

std::uint16_t importMacro(model::ProfileImage& image, const MacroRecord& macro, std::string& error)
{
    // Works on a copy, so the image changes only through setMacros after the import has succeeded.
    std::vector<MacroRecord> macros(image.macros().begin(), image.macros().end());
    const std::uint16_t id = addImportedMacro(macros, macro, ImportedMacro::Applied);
    if (id == 0) {
        error = "the profile already holds " + std::to_string(model::kMaxMacroCount) +
                " macros, the most it can hold";
        return 0;
    }
    image.setMacros(std::move(macros));
    return id;
}

} // namespace tesmarin::storage
