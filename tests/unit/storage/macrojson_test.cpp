// Macro files: the JSON of one macro, read back; the checks of outside input;
// adding an imported macro to a list or a profile image.

#include "model/builders.h"
#include "model/profileimage.h"
#include "scratchfolder.h"
#include "storage/macrojson.h"
#include "storage/profilejson.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace tesmarin;
using model::KeyDirection;
using model::MacroEvent;
using model::MacroRecord;
using testsupport::makeMacro;
using testsupport::numberedEvents;

namespace fs = std::filesystem;

namespace {

// A few English key texts; keys not listed have no name and are written as
// their KeyId.
const model::TextLookup& texts()
{
    // Built once and returned by reference, so every call hands out the same lookup. It maps a
    // language-file key to its English text and returns no text for any key not in the map.
    static const model::TextLookup lookup = [](std::string_view key) {
        // The transparent comparator std::less<> lets find() take the string_view directly,
        // without building a std::string for each lookup.
        static const std::map<std::string, std::string, std::less<>> names = {
            {"IDS_KEYBOARD_A", "A"},
            {"IDS_KEYBOARD_H", "H"},
            {"IDS_KEYBOARD_RSHIFT", "Right Shift"},
            {"IDS_KEYBOARD_PRINT", "Print Screen"},
        };
        const auto it = names.find(key);
        return it == names.end() ? std::string() : it->second;
    };
    return lookup;
}

constexpr model::KeyId kA = 0x01E;
constexpr model::KeyId kH = 0x023;
constexpr model::KeyId kPrintScreen = 0x137;
// Its text is also that of the other Right Shift (0x136): a name of two keys names neither.
constexpr model::KeyId kRightShift = 0x036;
constexpr model::KeyId kB = 0x030; // no name in texts()

// A macro with every kind of value a file can hold: a name beyond ASCII,
// named keys and keys without a name of their own, a direction other than
// down and up, the smallest and largest delays and a recorded pause above
// what can be typed.
MacroRecord sampleMacro()
{
    // The final argument 9 becomes the file's "repeat" member. KeyDirection(7) lies outside down
    // and up, and 4294967295 is the largest 32-bit delay. The expected JSON below wants these
    // written as the plain numbers 7 and 4294967295.
    MacroRecord m = makeMacro(42, u"H\u00E9llo \U0001F600 \"quoted\"",
                              {{30, kH, KeyDirection::Down},
                               {50000, kH, KeyDirection::Up},
                               {2, kPrintScreen, KeyDirection::Down},
                               {0, kRightShift, KeyDirection::Down},
                               {4294967295u, kB, KeyDirection(7)}},
                              9);
    // A set flag lets TheProfileFileHoldsTheSameMacroObject see "new": true in the profile form.
    // The stand-alone macro file must leave that member out.
    m.isNew = 1;
    return m;
}

// nlohmann's parse throws on malformed text. Output the tests expect to be valid JSON therefore
// fails loudly instead of comparing as some other value.
nlohmann::json parsed(const std::string& text)
{
    return nlohmann::json::parse(text);
}

} // namespace

TEST(MacroJson, WritesTheDocumentedMembersOnly)
{
    // The comparison is between parsed values, so member order and whitespace do not matter, but
    // any extra or missing member fails. Right Shift is written as its KeyId because its text
    // names two keys; kB has no text at all.
    const nlohmann::json json = parsed(storage::macroToJson(sampleMacro(), texts()));
    // The name as UTF-8: U+00E9 is C3 A9, U+1F600 is F0 9F 98 80.
    const nlohmann::json expected = {
        {"format", "tesmarin macro"},
        {"version", 1},
        {"name", "H\xC3\xA9llo \xF0\x9F\x98\x80 \"quoted\""},
        {"repeat", 9},
        {"events",
         {
             {{"key", "H"}, {"action", "down"}, {"delayMs", 30}},
             {{"key", "H"}, {"action", "up"}, {"delayMs", 50000}},
             {{"key", "Print Screen"}, {"action", "down"}, {"delayMs", 2}},
             {{"key", kRightShift}, {"action", "down"}, {"delayMs", 0}},
             {{"key", kB}, {"action", 7}, {"delayMs", 4294967295u}},
         }},
    };
    // On a mismatch, dump(2) prints the whole document that was actually written.
    EXPECT_EQ(json, expected) << json.dump(2);
}

TEST(MacroJson, ReadsBackWhatItWrites)
{
    // The char16_t literal holds an unpaired high surrogate. The name is therefore not well-formed
    // UTF-16 and has to travel as "nameUnits".
    MacroRecord lone = makeMacro(3, u"cut \xD800 here", {{10, kA, KeyDirection::Down}});
    // Edge cases: an empty name with no events and the largest repeat, 255; a name of 249 units,
    // the field's length; and 2000 events, the most a file may hold.
    const MacroRecord cases[] = {sampleMacro(), makeMacro(1, u"", {}, 255), lone,
                                 makeMacro(100, std::u16string(249, u'n'), numberedEvents(2000), 1)};
    for (const MacroRecord& original : cases) {
        SCOPED_TRACE(original.macroId);
        const std::string json = storage::macroToJson(original, texts());
        // Every field starts out stale, so the read must overwrite each one. This includes
        // resetting the id and the new flag to 0.
        MacroRecord back = makeMacro(77, u"stale", {{1, kA, KeyDirection::Up}}, 5);
        std::string error;
        ASSERT_TRUE(storage::macroFromJson(json, texts(), back, error)) << error;
        EXPECT_EQ(back.name(), original.name());
        EXPECT_EQ(back.repeatCount, original.repeatCount);
        ASSERT_EQ(back.usedEvents().size(), original.usedEvents().size());
        EXPECT_TRUE(
            std::equal(back.usedEvents().begin(), back.usedEvents().end(), original.usedEvents().begin()));
        // The file holds no id and no state of a profile: importing decides them.
        EXPECT_EQ(back.macroId, 0);
        EXPECT_EQ(back.isNew, 0);
        // Everything else of the record is what a new record holds.
        MacroRecord fresh =
            makeMacro(0, original.name(),
                      std::vector<MacroEvent>(original.usedEvents().begin(), original.usedEvents().end()),
                      original.repeatCount);
        // A record built fresh with id 0 also catches fields that the checks above do not compare
        // one by one.
        EXPECT_TRUE(back == fresh);
    }
    // A name that is not well-formed UTF-16 travels as its units.
    EXPECT_NE(storage::macroToJson(lone, texts()).find("\"nameUnits\""), std::string::npos);
}

TEST(MacroJson, TheProfileFileHoldsTheSameMacroObject)
{
    model::ProfileImage image;
    image.createDefaultImage();
    image.setMacros({sampleMacro()});
    // The profile's form of a macro carries "id" and "new" on top of the stand-alone form. Once
    // those two and the file's "format" and "version" are removed, both forms must be equal.
    nlohmann::json inProfile = parsed(storage::profileToJson(image, texts()))["macros"][0];
    nlohmann::json onItsOwn = parsed(storage::macroToJson(sampleMacro(), texts()));
    EXPECT_EQ(inProfile["id"], 42);
    EXPECT_EQ(inProfile["new"], true);
    inProfile.erase("id");
    inProfile.erase("new");
    onItsOwn.erase("format");
    onItsOwn.erase("version");
    EXPECT_EQ(inProfile, onItsOwn);
}

TEST(MacroJson, RefusesMistakesNamingThePlaceAndLeavesTheMacroAlone)
{
    const nlohmann::json good = parsed(storage::macroToJson(sampleMacro(), texts()));
    using Edit = std::function<void(nlohmann::json&)>;
    // Writing through operator[] with a json_pointer creates missing members such as "/id" or
    // "/nameUnits". An edit can therefore both add a member and replace one.
    const auto set = [](const char* pointer, nlohmann::json value) -> Edit {
        return [pointer, value](nlohmann::json& j) { j[nlohmann::json::json_pointer(pointer)] = value; };
    };
    // Removes a top-level member only. The one nested removal below edits the event directly.
    const auto erase = [](const char* member) -> Edit {
        return [member](nlohmann::json& j) { j.erase(member); };
    };
    const struct
    {
        Edit edit;
        const char* message; // empty: a control, the edit is a valid one
    } cases[] = {
        {[](nlohmann::json& j) { j = nlohmann::json::array(); }, "/: expected an object"},
        {set("/format", "tesmarin profile"), "/format: expected \"tesmarin macro\""},
        {erase("format"), "/: missing member \"format\""},
        {set("/version", 2), "/version: version 1 is the only one known"},
        {set("/id", 3), "/id: unknown member \"id\""},
        {set("/new", false), "/new: unknown member \"new\""},
        {set("/unusedEvents", "00"), "/unusedEvents: unknown member \"unusedEvents\""},
        {set("/name", 5), "/name: expected a string"},
        {set("/name", std::string("a\0b", 3)), "/name: text holds a NUL character"},
        {set("/nameUnits", {104, 105}), "/nameUnits: give \"name\" or \"nameUnits\", not both"},
        {erase("name"), ""},
        {erase("repeat"), "/: missing member \"repeat\""},
        {set("/repeat", 256), "/repeat: value 256 is out of range 0-255"},
        {set("/repeat", 255), ""},
        {erase("events"), "/: missing member \"events\""},
        {set("/events", "H down"), "/events: expected an array of events"},
        {set("/events", std::vector<nlohmann::json>(2001, good["events"][0])),
         "/events: 2001 events, more than 2000"},
        {set("/events", std::vector<nlohmann::json>(2000, good["events"][0])), ""},
        {set("/events/1", "H up"), "/events/1: expected an object"},
        {set("/events/1/key", "Nokey"), "/events/1/key: unknown key \"Nokey\""},
        // A name of a key the lookup does not know, and a name of the
        // language file's keys rather than the key's text.
        {set("/events/1/key", "B"), "/events/1/key: unknown key \"B\""},
        {set("/events/1/key", "IDS_KEYBOARD_H"), "/events/1/key: unknown key \"IDS_KEYBOARD_H\""},
        {set("/events/1/key", 70000), "/events/1/key: value 70000 is out of range 0-65535"},
        {set("/events/1/key", true), "/events/1/key: expected a key name or a KeyId"},
        {set("/events/1/action", "sideways"), "/events/1/action: expected \"down\" or \"up\""},
        {set("/events/1/delayMs", -1), "/events/1/delayMs: expected a whole number from 0 to 4294967295"},
        {set("/events/1/delayMs", 4294967296u),
         "/events/1/delayMs: value 4294967296 is out of range 0-4294967295"},
        {set("/events/1/delayMs", 12.5), "/events/1/delayMs: expected a whole number from 0 to 4294967295"},
        {set("/events/1/key", "Right Shift"), "/events/1/key: unknown key \"Right Shift\""},
        {set("/events/1/delayMs", "30"), "/events/1/delayMs: expected a number"},
        {[](nlohmann::json& j) { j["events"][1].erase("delayMs"); }, "/events/1: missing member \"delayMs\""},
        {set("/events/1/colour", "red"), "/events/1/colour: unknown member \"colour\""},
    };
    // Values that differ from the sample, so a read that changed the macro and then failed would
    // show up.
    const MacroRecord before = makeMacro(5, u"untouched", {{20, kA, KeyDirection::Down}}, 3);
    for (const auto& c : cases) {
        nlohmann::json edited = good;
        c.edit(edited);
        SCOPED_TRACE(edited.dump().substr(0, 200));
        MacroRecord macro = before;
        std::string error;
        const bool read = storage::macroFromJson(edited.dump(2), texts(), macro, error);
        // A control case only has to be accepted; its resulting macro and error are not compared.
        if (*c.message == '\0') {
            EXPECT_TRUE(read) << error;
            continue;
        }
        EXPECT_FALSE(read);
        EXPECT_EQ(error, c.message);
        // A refused read must leave the target exactly as it was, whichever member failed.
        EXPECT_TRUE(macro == before) << "the macro is left as it was";
    }

    // A number too large for the reader is refused as malformed text, not thrown.
    std::string text = good.dump();
    // good.dump() is compact, so `"repeat":` is 9 characters followed at once by the single digit
    // 9. That digit is replaced by 1e999, a number too large for the reader.
    text.replace(text.find("\"repeat\":") + 9, 1, "1e999");
    MacroRecord macro = before;
    std::string error;
    EXPECT_FALSE(storage::macroFromJson(text, texts(), macro, error)) << text;
    // The read must catch the reader's overflow and report it through error, not let it escape as
    // an exception.
    EXPECT_NE(error.find("number overflow"), std::string::npos) << error;
    EXPECT_TRUE(macro == before);
}

TEST(MacroJson, RefusesTextThatIsNoJsonNamingTheLine)
{
    MacroRecord macro = makeMacro(5, u"untouched");
    const MacroRecord before = macro;
    std::string error;
    EXPECT_FALSE(
        storage::macroFromJson("{\n  \"format\": \"tesmarin macro\",\n  oops\n}", texts(), macro, error));
    EXPECT_NE(error.find("line 3"), std::string::npos) << error;
    // Empty text is no JSON either; the test checks only that some message is given.
    EXPECT_FALSE(storage::macroFromJson("", texts(), macro, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(macro == before);
}

TEST(MacroJson, CutsLongNamesToTheFieldKeepingWholeCharacters)
{
    // Takes a valid macro file, swaps its name for the given value under the given member, and
    // returns the name that was read.
    const auto read = [](const nlohmann::json& name, const char* member) {
        nlohmann::json json = parsed(storage::macroToJson(makeMacro(1, u"x"), texts()));
        json.erase("name");
        json[member] = name;
        MacroRecord macro;
        std::string error;
        EXPECT_TRUE(storage::macroFromJson(json.dump(), texts(), macro, error)) << error;
        return macro.name();
    };
    const std::u16string n249(249, u'n');
    EXPECT_EQ(read(std::string(249, 'n'), "name"), n249);
    // 249 units is the field's length, so 250 and 5000 characters are cut to the same 249.
    EXPECT_EQ(read(std::string(250, 'n'), "name"), n249);
    EXPECT_EQ(read(std::string(5000, 'n'), "name"), n249);
    // Names given as "nameUnits" are cut to the same length as names given as "name".
    EXPECT_EQ(read(std::vector<int>(300, 'n'), "nameUnits"), n249);
    // U+1F600 as its two units at 248 and 249: the pair goes whole.
    EXPECT_EQ(read(std::string(248, 'n') + "\xF0\x9F\x98\x80" + "tail", "name"), std::u16string(248, u'n'));
    // With 247 characters before it, the pair takes positions 247 and 248 and fits whole.
    EXPECT_EQ(read(std::string(247, 'n') + "\xF0\x9F\x98\x80" + "tail", "name"),
              std::u16string(247, u'n') + u"\U0001F600");

    // Also past the cut every unit is checked.
    nlohmann::json json = parsed(storage::macroToJson(makeMacro(1, u"x"), texts()));
    json.erase("name");
    // Each 'n' converts to a JSON number. The single string at index 280 sits past the 249-unit
    // cut, yet it must still be refused.
    std::vector<nlohmann::json> units(300, 'n');
    units[280] = "n";
    json["nameUnits"] = units;
    MacroRecord macro;
    std::string error;
    EXPECT_FALSE(storage::macroFromJson(json.dump(), texts(), macro, error));
    EXPECT_EQ(error, "/nameUnits/280: expected a number");
}

// The id is the smallest one from 1 upward that the list does not use, whatever the list's order.
// For example, {1, 2, 4} gives 3, {2} gives 1, and {5, 1, 3, 2, 4} gives 6. The new flag is 1 only
// for a list that is not applied.
TEST(MacroImport, TakesTheSmallestFreeIdAndTheStateOfItsList)
{
    const MacroRecord imported = makeMacro(0, u"shared", {{10, kA, KeyDirection::Down}}, 4);
    struct Case
    {
        std::vector<std::uint16_t> ids;
        std::uint16_t expected;
    };
    const Case cases[] = {{{}, 1}, {{1, 2, 4}, 3}, {{2}, 1}, {{5, 1, 3, 2, 4}, 6}};
    for (const Case& c : cases) {
        for (const storage::ImportedMacro as :
             {storage::ImportedMacro::Applied, storage::ImportedMacro::NotApplied}) {
            std::vector<MacroRecord> macros;
            for (std::uint16_t id : c.ids)
                macros.push_back(makeMacro(id, u"old"));
            EXPECT_EQ(storage::addImportedMacro(macros, imported, as), c.expected);
            ASSERT_EQ(macros.size(), c.ids.size() + 1);
            const MacroRecord& added = macros.back();
            EXPECT_EQ(added.macroId, c.expected);
            EXPECT_EQ(added.isNew, as == storage::ImportedMacro::NotApplied ? 1 : 0);
            EXPECT_EQ(added.name(), u"shared");
            EXPECT_EQ(added.repeatCount, 4);
            EXPECT_TRUE(std::equal(added.usedEvents().begin(), added.usedEvents().end(),
                                   imported.usedEvents().begin(), imported.usedEvents().end()));
        }
    }
}

TEST(MacroImport, TheHundredAndFirstMacroIsRefusedAndChangesNothing)
{
    model::ProfileImage image;
    image.createDefaultImage();
    std::vector<MacroRecord> macros;
    for (std::uint16_t id = 1; id <= 99; ++id)
        macros.push_back(makeMacro(std::uint16_t(id == 50 ? 100 : id), u"m"));
    image.setMacros(macros);
    const MacroRecord imported = makeMacro(0, u"shared", {{10, kA, KeyDirection::Down}});

    std::string error;
    EXPECT_EQ(storage::importMacro(image, imported, error), 50) << "the hundredth macro fills the gap";
    EXPECT_EQ(error, "");
    ASSERT_EQ(image.macroCount(), 100);
    EXPECT_EQ(image.macros().back().name(), u"shared");
    EXPECT_EQ(image.macros().back().isNew, 0);

    const std::vector<MacroRecord> full(image.macros().begin(), image.macros().end());
    // At 100 macros the import returns 0, sets the message and leaves the list exactly as it was.
    EXPECT_EQ(storage::importMacro(image, imported, error), 0);
    EXPECT_EQ(error, "the profile already holds 100 macros, the most it can hold");
    EXPECT_TRUE(std::equal(full.begin(), full.end(), image.macros().begin(), image.macros().end()));

    std::vector<MacroRecord> list = full;
    // addImportedMacro alone also refuses a full list: it returns 0 and adds nothing.
    EXPECT_EQ(storage::addImportedMacro(list, imported, storage::ImportedMacro::NotApplied), 0);
    EXPECT_EQ(list.size(), 100u);
}

TEST(MacroFile, WritesAndReadsFilesSayingWhyNot)
{
    test::ScratchFolder scratch("tesmarin-macrofile");
    const fs::path folder = scratch.path();
    std::string error;
    ASSERT_TRUE(storage::writeMacroFile(folder / "m.json", sampleMacro(), texts(), error)) << error;
    MacroRecord back;
    ASSERT_TRUE(storage::readMacroFile(folder / "m.json", texts(), back, error)) << error;
    EXPECT_EQ(back.name(), sampleMacro().name());
    // The five events of sampleMacro, counted after the file's round trip.
    EXPECT_EQ(back.eventCount, 5);

    fs::create_directory(folder / "dir.json");
    {
        std::ofstream big(folder / "big.json");
        big << std::string(storage::kMaxMacroJsonSize + 1, ' ');
        std::ofstream fits(folder / "fits.json");
        // Leading spaces are valid JSON whitespace. The padding is 200 bytes under the limit,
        // which leaves room for the short macro text after it.
        fits << std::string(storage::kMaxMacroJsonSize - 200, ' ')
             << storage::macroToJson(makeMacro(1), texts());
    }
    const struct
    {
        const char* name;
        const char* error; // empty: read
    } cases[] = {
        {"absent.json", "no such file"},
        {"dir.json", "cannot be opened"},
        {"big.json", "larger than 4194304 bytes"},
        {"fits.json", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MacroRecord macro = makeMacro(9, u"untouched");
        error.clear();
        const bool read = storage::readMacroFile(folder / c.name, texts(), macro, error);
        // A read succeeds exactly when the case expects no message, and any message must match the
        // expected one in full.
        EXPECT_EQ(read, *c.error == '\0') << error;
        EXPECT_EQ(error, c.error);
        if (!read) {
            EXPECT_EQ(macro.name(), u"untouched");
        }
    }

    EXPECT_FALSE(storage::writeMacroFile(folder / "missing" / "m.json", sampleMacro(), texts(), error));
    // rfind with position 0 checks that the message starts with this text. The path that could not
    // be written follows it.
    EXPECT_EQ(error.rfind("cannot be written: ", 0), 0u) << error;
    // The writer does not create a missing folder on its way to the file.
    EXPECT_FALSE(fs::exists(folder / "missing"));
}
