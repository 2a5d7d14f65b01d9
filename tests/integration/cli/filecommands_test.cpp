// tesmarinctl's file commands as a script sees them: exit codes, messages
// and the JSON of a known file.

#include "buildpaths.h"
#include "clirun.h"
#include "model/builders.h"
#include "model/profileimage.h"
#include "scratchfolder.h"
#include "storage/profilefile.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>

using namespace tesmarin;
using model::AssignmentKind;
using model::KeyDirection;

namespace fs = std::filesystem;

namespace {

using test::readText;
using test::RunResult;

// Runs the built tesmarinctl as a child process in a scratch folder and checks what a script sees:
// exit codes, standard error and output, and the bytes of the files it writes. Each test builds
// its input with model::ProfileImage and storage::writeProfileFile, or with tesmarinctl itself
// through "new" and "export", then runs commands through run() and compares against expected text.
// writeFixture feeds the exact JSON in kFixtureJson, and writeFullFixture adds bytes the program
// does not interpret, which export and import must carry through unchanged. Across the cases, 0 is
// success, 1 refused content or a failed write, 2 a file that cannot be opened, and 64 a wrong
// command line.
class FileCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        program = ::tesmarin::test::build::tesmarinctl();
        ASSERT_TRUE(fs::exists(program));
    }

    RunResult run(const std::vector<std::string>& args) const
    {
        // Every command runs with the scratch folder as its working directory, so relative names
        // stay inside it.
        return test::runProgram(program, args, folder);
    }

    std::string file(const char* name) const { return (folder / name).string(); }

    tesmarin::test::ScratchFolder m_scratch{"tesmarin-cli"};
    // Declared after m_scratch so it is initialised from a scratch folder that already exists.
    const fs::path folder = m_scratch.path();
    fs::path program;
};

// A file with a key, a text that needs escaping, a program without its text,
// a G key playing a macro, and two macros.
void writeFixture(const fs::path& path)
{
    model::ProfileImage image;
    image.createDefaultImage();
    // The expected JSON lists only records 30 and 256 for profile 0, so these G key records get a
    // gkeyCode of 0 to leave nothing else there.
    for (int i = 257; i <= 273; ++i)
        image.recordAt(0, i)->gkeyCode = 0;
    *image.recordAt(0, 0x1E) = {AssignmentKind::Key, 0, 0x30, {}};
    *image.recordAt(0, 256) = {AssignmentKind::PlayMacro, 0x0301, 7, {}};
    *image.recordAt(1, 5) = {AssignmentKind::TextBlock, 0, 0, {}};
    // Quote, backslash, newline, tab and 0x01 must come out escaped, and ä and the surrogate pair
    // as themselves; the lone 0xD800 comes out as U+FFFD in kFixtureJson.
    image.setSlotText(1, 5, u"a\"b\\c\n\t\x01\u00E4\U0001F600\xD800z");
    // Its offset lies outside the string area, so it comes back without a text.
    *image.recordAt(2, 0x3B) = {AssignmentKind::LaunchProgram, 0, 0xFFFF, {}};
    *image.recordAt(3, 0xC8) = {AssignmentKind::Media, 0, 17, {}};

    // Macro 7 presses and releases key 0x23 with a 15 ms wait and repeats twice; macro 1 is empty,
    // repeats 255 times and is marked new.
    const model::MacroRecord first = testsupport::makeMacro(
        7, u"say \"hi\"", {{15, 0x23, KeyDirection::Down}, {0, 0x23, KeyDirection::Up}}, 2);
    model::MacroRecord second = testsupport::makeMacro(1, {}, {}, 255);
    second.isNew = 1;
    image.setMacros({first, second});
    // writeProfileFile reports success with 1; the ASSERT only leaves this helper, so callers go
    // on even if it failed.
    ASSERT_EQ(storage::writeProfileFile(path, image), 1);
}

// The exact text of "info --json", trailing newline included. Only records set by writeFixture are
// listed, and "text" appears only on the text block (kind 6) and the program (kind 3), where it is
// null. The kinds map as Key 2, LaunchProgram 3, PlayMacro 4, TextBlock 6 and Media 7.
constexpr const char* kFixtureJson = R"({
  "header": {
    "magic": 17478,
    "headerSize": 32,
    "formatMajor": 3,
    "formatMinor": 1,
    "totalSize": 65884,
    "recordCount": 2048,
    "macroCount": 2,
    "stringBytes": 28,
    "headerFlag": 0,
    "headerSum": 50
  },
  "profiles": [
    {
      "profile": 0,
      "records": [
        {
          "index": 30,
          "kind": 2,
          "gkeyCode": 0,
          "value": 48
        },
        {
          "index": 256,
          "kind": 4,
          "gkeyCode": 769,
          "value": 7
        }
      ]
    },
    {
      "profile": 1,
      "records": [
        {
          "index": 5,
          "kind": 6,
          "gkeyCode": 0,
          "value": 0,
          "text": "a\"b\\c\n\t\u0001ä😀�z"
        }
      ]
    },
    {
      "profile": 2,
      "records": [
        {
          "index": 59,
          "kind": 3,
          "gkeyCode": 0,
          "value": 65535,
          "text": null
        }
      ]
    },
    {
      "profile": 3,
      "records": [
        {
          "index": 200,
          "kind": 7,
          "gkeyCode": 0,
          "value": 17
        }
      ]
    }
  ],
  "macros": [
    {
      "macroId": 7,
      "name": "say \"hi\"",
      "repeatCount": 2,
      "isNew": 0,
      "events": [
        {
          "delayMs": 15,
          "key": 35,
          "direction": 0
        },
        {
          "delayMs": 0,
          "key": 35,
          "direction": 1
        }
      ]
    },
    {
      "macroId": 1,
      "name": "",
      "repeatCount": 255,
      "isNew": 1,
      "events": []
    }
  ]
}
)";

} // namespace

TEST_F(FileCommands, InfoJsonOfAKnownFile)
{
    writeFixture(folder / "fixture.tsm");
    const RunResult r = run({"info", file("fixture.tsm"), "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, kFixtureJson);
    // --json gives the same output before the command name as after the file.
    EXPECT_EQ(run({"--json", "info", file("fixture.tsm")}).out, kFixtureJson);
}

TEST_F(FileCommands, InfoNamesMediaCommandsAndFunctionsAndCountsAgree)
{
    model::ProfileImage image;
    image.createDefaultImage();
    // Media and function values as the key editor stores them; undefined ones keep their number.
    const std::pair<model::KeyAssignment, const char*> records[] = {
        {{AssignmentKind::Media, 0, 6, {}}, "media Volume Up"},
        {{AssignmentKind::Media, 0, 7, {}}, "media Mute"},
        {{AssignmentKind::Media, 0, 18, {}}, "media command 18 (undefined)"},
        {{AssignmentKind::Function, 0, 0, {}}, "function Next Profile"},
        {{AssignmentKind::Function, 0, 10, {}}, "function Next Report Rate"},
        {{AssignmentKind::Function, 0, 11, {}}, "function 11 (undefined)"},
    };
    // The six records go to rows 0x10 to 0x15 of profile 0, one each in table order.
    int row = 0x10;
    for (const auto& [record, text] : records)
        *image.recordAt(0, row++) = record;
    image.setMacros({testsupport::makeMacro(3, u"one", {{10, 0x1E, KeyDirection::Down}}, 1)});
    ASSERT_EQ(storage::writeProfileFile(folder / "named.tsm", image), 1);
    const RunResult r = run({"info", file("named.tsm")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const auto& [record, text] : records)
        EXPECT_NE(r.out.find(std::string(text) + "\n"), std::string::npos) << text << "\n" << r.out;
    // The summary uses the singular for one macro.
    EXPECT_NE(r.out.find(", 1 macro, "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("3 \"one\": repeat 1, 1 event\n"), std::string::npos) << r.out;
    // "macro list" prints exactly the line info prints for the same macro.
    EXPECT_EQ(run({"macro", "list", file("named.tsm")}).out, "3 \"one\": repeat 1, 1 event\n");
}

TEST_F(FileCommands, InfoTextIsForPeople)
{
    writeFixture(folder / "fixture.tsm");
    const RunResult r = run({"info", file("fixture.tsm")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Names are padded to a column ("A" then spaces), and quotes and backslashes from the file are
    // escaped again inside info's own quotes.
    for (const char* expected : {"A            sends B", "G1 bank A    play macro 7 \"say \\\"hi\\\"\"",
                                 "types \"a\\\"b\\\\c\\n\\t\\u0001", "launches (no text)",
                                 "Up           media ", "7 \"say \\\"hi\\\"\": repeat 2, 2 events",
                                 "H down then wait 15 ms", "1 \"\": repeat 255, 0 events, not applied yet"})
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
    EXPECT_EQ(r.out.find('\x01'), std::string::npos) << "control characters from the file stay escaped";
}

TEST_F(FileCommands, ExitCodesAndMessages)
{
    ASSERT_EQ(run({"new", file("new.tsm")}).exitCode, 0);
    // A new file is 32832 bytes; the "under 32832 bytes" case below reads only the first 100 of
    // them.
    EXPECT_EQ(fs::file_size(folder / "new.tsm"), 32832u);

    std::vector<std::uint8_t> bytes(32832);
    {
        std::ifstream in(folder / "new.tsm", std::ios::binary);
        in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Writes 101 as a little-endian 16-bit value at byte 14, which makes validate report more than
    // 100 macros.
    model::storeLe16(&bytes[14], 101);
    // Byte 31 is rewritten from ImageHeader::byteSum of the first 32 bytes after the change, so
    // the file fails on its macro count.
    bytes[31] = model::ImageHeader::byteSum(std::span(bytes).first<32>());
    {
        std::ofstream out(folder / "many.tsm", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), 32832);
        std::ofstream small(folder / "small.tsm", std::ios::binary);
        small.write(reinterpret_cast<const char*>(bytes.data()), 100);
    }
    fs::create_directory(folder / "dir.tsm");
    ASSERT_EQ(::mkfifo((folder / "pipe.tsm").c_str(), 0600), 0);

    struct Case
    {
        std::vector<std::string> args;
        int exitCode;
        // An empty message also means stderr must be empty.
        const char* message; // expected on stderr; empty: stderr stays empty
    };
    const std::vector<Case> cases = {
        {{"validate", file("new.tsm")}, 0, ""},
        {{"validate", file("absent.tsm")}, 1, "no such file"},
        {{"validate", file("many.tsm")}, 1, "more than 100 macros"},
        {{"validate", file("small.tsm")}, 1, "under 32832 bytes"},
        {{"validate", file("dir.tsm")}, 2, "cannot be opened"},
        {{"info", file("many.tsm"), "--json"}, 1, "more than 100 macros"},
        {{"info", file("dir.tsm")}, 2, "cannot be opened"},
        {{"new", file("missing/new.tsm")}, 1, "cannot be written"},
        {{"new", file("dir.tsm")}, 1, "dir.tsm: cannot be written: Is a directory"},
        {{"new", file("pipe.tsm")}, 1, "pipe.tsm: cannot be written: not a regular file"},
        {{"validate"}, 64, "expects one FILE"},
        {{"validate", file("new.tsm"), file("new.tsm")}, 64, "expects one FILE"},
        {{"new", file("x.tsm"), "--json"}, 64, "unknown option"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const auto& a : c.args)
            line += a + " ";
        SCOPED_TRACE(line);
        const RunResult r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        if (*c.message) {
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.err, "");
        }
        // On any failure nothing is printed on stdout, so a script never mistakes partial output
        // for a result.
        if (c.exitCode != 0) {
            EXPECT_EQ(r.out, "");
        }
    }
    // The rejected "--json" left x.tsm uncreated, and the refused writes left the pipe a pipe and
    // the directory empty.
    EXPECT_FALSE(fs::exists(folder / "x.tsm"));
    EXPECT_TRUE(fs::is_fifo(folder / "pipe.tsm"));
    EXPECT_TRUE(fs::is_empty(folder / "dir.tsm"));
}

namespace {

// A file with 100 macros, the longest name, a macro of 2000 events, a text
// block and a program on the G keys of bank B, and bytes the program does not
// interpret in a record, the header and a macro.
void writeFullFixture(const fs::path& path)
{
    // Every value set below is a limit or a byte the program stores without interpreting; export
    // then import must reproduce them all.
    model::ProfileImage image;
    image.createDefaultImage();
    // Starts profile 1 from an empty area, so its only record is the text block below.
    image.clearArea(1);
    *image.recordAt(1, 270) = {AssignmentKind::TextBlock, 0x1306, 0, {}};
    image.setSlotText(1, 270, u"Hello,\tworld\n");
    *image.recordAt(2, 273) = {AssignmentKind::LaunchProgram, 0, 0, {}};
    // 259 units, the longest text import accepts ("longer than 259" in the import cases).
    image.setSlotText(2, 273, std::u16string(259, u'p'));
    *image.recordAt(0, 0x10) = {AssignmentKind::Function, 0, 10, {1, 2, 3, 4, 5, 6, 7, 8}};
    *image.recordAt(0, 0x11) = {AssignmentKind(12), 5, 6, {}};
    *image.recordAt(0, 0x12) = {AssignmentKind::Media, 0, 40, {}};
    *image.recordAt(0, 0x13) = {AssignmentKind::Key, 0, 0x0FFF, {}};
    *image.recordAt(0, 400) = {AssignmentKind::Disabled, 0, 0, {}};
    image.mainBlock()->header.reserved[3] = 9;
    std::vector<model::MacroRecord> macros(100);
    for (std::uint16_t i = 0; i < 100; ++i) {
        macros[i].macroId = std::uint16_t(i + 1);
        macros[i].repeatCount = std::uint8_t(i + 1);
        // Macro 1 gets a 249-unit name, the longest import allows; the others get "m" and a
        // letter.
        macros[i].setName(i == 0 ? std::u16string(249, u'n')
                                 : u"m" + std::u16string(1, char16_t(u'a' + i % 26)));
    }
    // Macro 2 has 2000 events, the import maximum; directions alternate 0 and 1 and keys cycle
    // through 0x10 to 0x37.
    macros[1].eventCount = 2000;
    for (std::uint16_t e = 0; e < 2000; ++e)
        macros[1].events[e] = {e, std::uint16_t(0x10 + e % 40), KeyDirection(e % 2)};
    macros[2].eventCount = 1;
    // Direction 7 is neither down nor up.
    macros[2].events[0] = {5, 0x1E, KeyDirection(7)};
    // Events beyond eventCount are still bytes of the file, so they too must come back.
    macros[2].events[1] = {9, 0x1F, KeyDirection::Up}; // past the count
    macros[2].reserved2 = 4;
    // A name unit after the terminator is kept in the file although it is no part of the name.
    macros[3].nameUnits[200] = u'x'; // after the terminator
    image.setMacros(std::move(macros));
    ASSERT_EQ(storage::writeProfileFile(path, image), 1);
}

} // namespace

TEST_F(FileCommands, ExportThenImportGivesBackTheSameBytes)
{
    writeFixture(folder / "fixture.tsm");
    writeFullFixture(folder / "full.tsm");
    ASSERT_EQ(run({"new", file("new.tsm")}).exitCode, 0);
    for (const char* name : {"fixture.tsm", "full.tsm", "new.tsm"}) {
        SCOPED_TRACE(name);
        const RunResult exported = run({"export", file(name), file("out.json")});
        ASSERT_EQ(exported.exitCode, 0) << exported.err;
        // A successful export prints nothing on either stream.
        EXPECT_EQ(exported.out + exported.err, "");
        const RunResult imported = run({"import", file("out.json"), file("back.tsm")});
        ASSERT_EQ(imported.exitCode, 0) << imported.err;
        // readText compares whole files as strings, so any byte that changes fails the test.
        EXPECT_EQ(readText(folder / "back.tsm"), readText(folder / name));
    }

    // Keys and kinds by name; texts as text.
    run({"export", file("fixture.tsm"), file("out.json")});
    const std::string json = readText(folder / "out.json");
    for (const char* expected :
         {"\"key\": \"A\"", "\"kind\": \"key\"", "\"sends\": \"B\"", "\"key\": \"G1 bank A\"",
          "\"kind\": \"play macro\"", "\"macro\": 7", "\"name\": \"say \\\"hi\\\"\"", "\"key\": \"H\"",
          "\"action\": \"down\"", "\"kind\": \"launch program\"", "\"value\": 65535",
          "\"key\": \"G9 bank B\""})
        EXPECT_NE(json.find(expected), std::string::npos) << expected;
}

TEST_F(FileCommands, ImportRefusesHandEditedMistakesAndNamesThePlace)
{
    writeFixture(folder / "fixture.tsm");
    ASSERT_EQ(run({"export", file("fixture.tsm"), file("good.json")}).exitCode, 0);
    const nlohmann::json good = nlohmann::json::parse(readText(folder / "good.json"));
    // The record of key A in profile 0 comes first.
    ASSERT_EQ(good["profiles"][0]["records"][0]["key"], "A");

    using Edit = std::function<void(nlohmann::json&)>;
    // Both the JSON pointer and the value are captured by copy, so each Edit stays valid after the
    // table is built.
    const auto set = [](const char* pointer, nlohmann::json value) -> Edit {
        return [pointer, value](nlohmann::json& j) { j[nlohmann::json::json_pointer(pointer)] = value; };
    };
    const struct
    {
        Edit edit;
        const char* message;
    } cases[] = {
        {[](nlohmann::json& j) { j = nlohmann::json::array(); }, "/: expected an object"},
        {set("/format", "other"), "/format: expected \"tesmarin profile\""},
        {set("/version", 2), "/version: version 1 is the only one known"},
        {set("/colour", "red"), "/colour: unknown member \"colour\""},
        {set("/profiles/0/records/0/key", "Nokey"), "/profiles/0/records/0/key: unknown key \"Nokey\""},
        {set("/profiles/0/records/0/kind", "teleport"),
         "/profiles/0/records/0/kind: unknown kind \"teleport\""},
        {set("/profiles/0/records/0/sends", "Nokey"), "/profiles/0/records/0/sends: unknown key \"Nokey\""},
        {set("/profiles/0/records/0/sends", 70000),
         "/profiles/0/records/0/sends: value 70000 is out of range"},
        {set("/profiles/0/records/0/gkeyCode", -1),
         "/profiles/0/records/0/gkeyCode: expected a whole number"},
        {set("/profiles/0/records/0/macro", 1), "/profiles/0/records/0/macro: a record of this kind has no"},
        {set("/profiles/3/records/0/media", 18),
         "/profiles/3/records/0/media: value 18 is out of range 0-17"},
        {set("/profiles/0/records/1/key", "A"), "/profiles/0/records/1: record 30 is listed twice"},
        {set("/profiles/0/records/0/index", 3), "/profiles/0/records/0: give \"key\" or \"index\", not both"},
        {set("/profiles/1/profile", 0), "/profiles/1/profile: profile 0 is listed twice"},
        {set("/profiles/2/records/0/text", std::string(260, 'p')),
         "/profiles/2/records/0/text: text of 260 characters is longer than 259"},
        {[](nlohmann::json& j) {
             // The exported record carries both "text" and "textUnits" (the next case shows it),
             // so textUnits is erased first to let the NUL check be reached.
             auto& record = j["profiles"][1]["records"][0];
             record.erase("textUnits");
             record["text"] = std::string("a\0b", 3);
         },
         "/profiles/1/records/0/text: text holds a NUL"},
        {set("/profiles/1/records/0/text", "x"),
         "/profiles/1/records/0/textUnits: give \"text\" or \"textUnits\""},
        {set("/macros/1/id", 7), "/macros/1/id: macro id 7 is used twice"},
        {set("/macros/0/name", std::string(250, 'n')),
         "/macros/0/name: text of 250 characters is longer than 249"},
        {set("/macros/0/repeat", 256), "/macros/0/repeat: value 256 is out of range 0-255"},
        {set("/macros/0/events/1/key", "Nokey"), "/macros/0/events/1/key: unknown key \"Nokey\""},
        {set("/macros/0/events/1/action", "sideways"),
         "/macros/0/events/1/action: expected \"down\" or \"up\""},
        {set("/macros/1/events", nlohmann::json::array()), ""},
        {[](nlohmann::json& j) {
             // 2001 copies of the first event go one past the limit of 2000.
             j["macros"][0]["events"] = std::vector<nlohmann::json>(2001, j["macros"][0]["events"][0]);
         },
         "/macros/0/events: 2001 events, more than 2000"},
        {[](nlohmann::json& j) { j["macros"] = std::vector<nlohmann::json>(101, j["macros"][1]); },
         "/macros: 101 macros, more than 100"},
        {set("/header/reserved", "00000000000000000009"), ""},
        // Values the format fixes: the file would be one validate refuses.
        {set("/header/magic", 1), "/header/magic: the profile file format fixes this at 17478"},
        {set("/header/headerSize", 33), "/header/headerSize: the profile file format fixes this at 32"},
        {set("/header/formatMajor", 4), "/header/formatMajor: the profile file format fixes this at 3"},
        {set("/header/formatMinor", 0), "/header/formatMinor: the profile file format fixes this at 1"},
        {set("/header/recordCount", 2047), "/header/recordCount: the profile file format fixes this at 2048"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Each case starts from a fresh copy of the good JSON, so one edit never leaks into the
        // next.
        nlohmann::json edited = good;
        c.edit(edited);
        std::ofstream(folder / "edited.json") << edited.dump(2);
        // Removing out.tsm first makes the "nothing is written" check meaningful for this case
        // alone.
        fs::remove(folder / "out.tsm");
        const RunResult r = run({"import", file("edited.json"), file("out.tsm")});
        // An empty message marks a valid edit that import must accept.
        if (*c.message == '\0') { // a control: the edit is a valid one
            EXPECT_EQ(r.exitCode, 0) << r.err;
            continue;
        }
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(folder / "out.tsm")) << "nothing is written";
    }

    // Not JSON at all: the line is named.
    std::ofstream(folder / "broken.json") << "{\n  \"format\": \"tesmarin profile\",\n  oops\n}";
    const RunResult broken = run({"import", file("broken.json"), file("out.tsm")});
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_NE(broken.err.find("line 3"), std::string::npos) << broken.err;
    EXPECT_FALSE(fs::exists(folder / "out.tsm"));
    EXPECT_EQ(run({"import", file("absent.json"), file("out.tsm")}).exitCode, 1);
    EXPECT_EQ(run({"export", file("absent.tsm"), file("out.json")}).exitCode, 1);
    // export without an output name is a usage error, 64.
    EXPECT_EQ(run({"export", file("fixture.tsm")}).exitCode, 64);
}

// A command never writes over what it reads, by whatever name it is given.
TEST_F(FileCommands, AnOutputThatIsTheInputIsRefused)
{
    writeFixture(folder / "p.tsm");
    ASSERT_EQ(run({"export", file("p.tsm"), file("p.json")}).exitCode, 0);
    // A hard link and a relative symlink reach the same file by other names; the refusal has to
    // see through both.
    fs::create_hard_link(folder / "p.tsm", folder / "hard.tsm");
    fs::create_symlink("p.tsm", folder / "link.tsm");
    const std::string profile = readText(folder / "p.tsm");
    const std::string json = readText(folder / "p.json");
    const struct
    {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"export", file("p.tsm"), file("p.tsm")}, "is the profile file to read"},
        {{"export", file("p.tsm"), file("hard.tsm")}, "is the profile file to read"},
        {{"export", file("link.tsm"), file("p.tsm")}, "is the profile file to read"},
        {{"import", file("p.json"), file("p.json")}, "is the JSON file to read"},
        {{"macro", "export", file("p.tsm"), "7", file("hard.tsm")}, "is the profile file to read"},
        {{"macro", "import", file("p.tsm"), file("link.tsm")}, "is the macro file to read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args.back());
        const RunResult r = run(c.args);
        // The refusal is a usage error, so 64, and neither p.tsm, p.json nor the link is changed.
        EXPECT_EQ(r.exitCode, 64);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_EQ(readText(folder / "p.tsm"), profile);
    EXPECT_EQ(readText(folder / "p.json"), json);
    EXPECT_TRUE(fs::is_symlink(folder / "link.tsm"));
}

// A file is read only as far as the format needs, and a pipe never blocks a
// command: each case would otherwise take gigabytes or wait for ever.
TEST_F(FileCommands, HugeFilesAndPipesAreRefusedWithoutReadingThem)
{
    ASSERT_EQ(run({"new", file("huge.tsm")}).exitCode, 0);
    // 3 GiB by length only: the size check has to refuse it without reading it.
    fs::resize_file(folder / "huge.tsm", std::uintmax_t(3) << 30); // sparse: no disk space used
    writeFixture(folder / "p.tsm");
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    const struct
    {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    } cases[] = {
        {{"validate", file("huge.tsm")}, 1, "huge.tsm: not a profile file (larger than"},
        {{"info", file("huge.tsm")}, 1, "larger than"},
        {{"restore", file("huge.tsm"), "--emulate"}, 1, "larger than"},
        {{"import", file("pipe"), file("out.tsm")}, 1, "pipe: cannot be opened: not a regular file"},
        {{"macro", "import", file("p.tsm"), file("pipe")}, 1, "pipe: cannot be opened: not a regular file"},
        {{"validate", file("pipe")}, 2, "pipe: cannot be opened"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const RunResult r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // The refused import left no output behind.
    EXPECT_FALSE(fs::exists(folder / "out.tsm"));
}
