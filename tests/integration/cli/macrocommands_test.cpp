// tesmarinctl macro list, export and import on real profile files, as a
// script runs them: output, exit codes, and files left as they were on errors.

#include "buildpaths.h"
#include "clirun.h"
#include "model/builders.h"
#include "model/profileimage.h"
#include "scratchfolder.h"
#include "storage/profilefile.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace tesmarin;
using model::AssignmentKind;
using model::KeyDirection;
using model::MacroRecord;
using testsupport::makeMacro;

namespace fs = std::filesystem;

namespace {

using test::readText;
using test::RunResult;

// Each test builds profile files in its own scratch folder and runs the program as a child
// process. The program is given a second folder, so folderListing() of `folder` sees only the
// profile and macro files.
class MacroCommands : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(fs::exists(::tesmarin::test::build::tesmarinctl())); }

    RunResult run(const std::vector<std::string>& args) const
    {
        return test::runProgram(::tesmarin::test::build::tesmarinctl(), args, m_output.path());
    }
    // Absolute path strings, because the program's argument list takes strings.
    std::string file(const char* name) const { return (folder / name).string(); }

    // A snapshot of file names, compared before and after a failed import to catch leftover files
    // such as a temporary file from the save.
    std::set<std::string> folderListing() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }

    test::ScratchFolder m_scratch{"tesmarin-cli-macro"};
    test::ScratchFolder m_output{"tesmarin-cli-macro-output"}; // stdout and stderr, apart from the files
    const fs::path folder = m_scratch.path();
};

// A key playing macro 7, and macros 7 and 1 (ids 2 and up free); fewer, or
// more with fillers, when asked.
model::ProfileImage fixtureImage(std::size_t macroCount = 2)
{
    model::ProfileImage image;
    image.createDefaultImage();
    *image.recordAt(0, 0x1E) = {AssignmentKind::Key, 0, 0x30, {}};
    *image.recordAt(0, 256) = {AssignmentKind::PlayMacro, 0x0301, 7, {}};
    *image.recordAt(1, 5) = {AssignmentKind::TextBlock, 0, 0, {}};
    image.setSlotText(1, 5, u"Kind regards");
    std::vector<MacroRecord> macros = {
        makeMacro(7, u"say \"hi\"", {{15, 0x23, KeyDirection::Down}, {0, 0x23, KeyDirection::Up}}, 2),
        makeMacro(1, {}, {}, 255),
    };
    // Truncates when fewer macros are asked for (0 gives an empty list). Fillers then take ids 8,
    // 9, … until the count is reached; 100 gives ids 1, 7 and 8 to 105.
    macros.resize(std::min(macros.size(), macroCount));
    for (std::uint16_t id = 8; macros.size() < macroCount; ++id)
        macros.push_back(makeMacro(id, u"filler"));
    image.setMacros(std::move(macros));
    return image;
}

void writeImage(const fs::path& path, model::ProfileImage image)
{
    // ASSERT in a void helper, so on failure only this helper returns.
    ASSERT_EQ(storage::writeProfileFile(path, image), 1);
}

model::ProfileImage loaded(const fs::path& path)
{
    model::ProfileImage image;
    EXPECT_EQ(storage::loadProfileFile(path, image), 1);
    return image;
}

} // namespace

TEST_F(MacroCommands, ListShowsEachMacro)
{
    writeImage(folder / "p.tsm", fixtureImage());
    RunResult r = run({"macro", "list", file("p.tsm")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Quotes in a name are escaped in the text output, and an empty name is printed as "".
    EXPECT_EQ(r.out, "7 \"say \\\"hi\\\"\": repeat 2, 2 events\n1 \"\": repeat 255, 0 events\n");
    EXPECT_EQ(r.err, "");

    r = run({"macro", "list", file("p.tsm"), "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json expected = {{"macros",
                                      {{{"id", 7}, {"name", "say \"hi\""}, {"repeat", 2}, {"events", 2}},
                                       {{"id", 1}, {"name", ""}, {"repeat", 255}, {"events", 0}}}}};
    EXPECT_EQ(nlohmann::json::parse(r.out), expected);
    EXPECT_EQ(run({"--json", "macro", "list", file("p.tsm")}).out, r.out);

    writeImage(folder / "none.tsm", fixtureImage(0));
    r = run({"macro", "list", file("none.tsm"), "--json"});
    // A profile without macros yields an empty array, not a missing member.
    EXPECT_EQ(nlohmann::json::parse(r.out), nlohmann::json({{"macros", nlohmann::json::array()}}));
}

TEST_F(MacroCommands, ExportThenImportAddsTheSameMacroWithTheSmallestFreeId)
{
    writeImage(folder / "p.tsm", fixtureImage());
    const model::ProfileImage before = loaded(folder / "p.tsm");

    RunResult r = run({"macro", "export", file("p.tsm"), "7", file("m.json")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // A successful export prints nothing on either stream.
    EXPECT_EQ(r.out + r.err, "");
    const nlohmann::json exported = nlohmann::json::parse(readText(folder / "m.json"));
    const nlohmann::json expected = {
        {"format", "tesmarin macro"},
        {"version", 1},
        {"name", "say \"hi\""},
        {"repeat", 2},
        {"events",
         {{{"key", "H"}, {"action", "down"}, {"delayMs", 15}},
          {{"key", "H"}, {"action", "up"}, {"delayMs", 0}}}},
    };
    EXPECT_EQ(exported, expected);

    r = run({"macro", "import", file("p.tsm"), file("m.json")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Id 1 is taken, so 2 is the smallest free id.
    EXPECT_EQ(r.out, "imported as macro 2\n");
    EXPECT_EQ(r.err, "");

    const model::ProfileImage after = loaded(folder / "p.tsm");
    ASSERT_EQ(after.macroCount(), 3);
    EXPECT_TRUE(after.macros()[0] == before.macros()[0]);
    EXPECT_TRUE(after.macros()[1] == before.macros()[1]);
    MacroRecord copy = before.macros()[0];
    copy.macroId = 2;
    // The existing macros stay in place, and the imported one is appended last, equal to the
    // exported macro except for its id.
    EXPECT_TRUE(after.macros()[2] == copy) << "the same macro under the new id, applied";
    // The keys and texts are as they were.
    EXPECT_TRUE(after.mainBlock()->records == before.mainBlock()->records);
    EXPECT_EQ(after.slotAt(1, 5)->text(), u"Kind regards");

    // The imported macro exports to the same file.
    ASSERT_EQ(run({"macro", "export", file("p.tsm"), "2", file("again.json")}).exitCode, 0);
    // Export, import and export again give the same text, byte for byte.
    EXPECT_EQ(readText(folder / "again.json"), readText(folder / "m.json"));
}

TEST_F(MacroCommands, AFailedImportLeavesTheProfileFileByteIdentical)
{
    writeImage(folder / "p.tsm", fixtureImage());
    // Holds 100 macros, the count the error message below reports as already full.
    writeImage(folder / "full.tsm", fixtureImage(100));
    ASSERT_EQ(run({"macro", "export", file("p.tsm"), "7", file("good.json")}).exitCode, 0);
    const nlohmann::json good = nlohmann::json::parse(readText(folder / "good.json"));
    std::ofstream(folder / "notprofile.tsm") << "not a profile file";

    using Edit = std::function<void(nlohmann::json&)>;
    // Builds an edit that writes a value at a JSON pointer. The pointer and the value are captured
    // by copy, so the edit outlives this call.
    const auto set = [](const char* pointer, nlohmann::json value) -> Edit {
        return [pointer, value](nlohmann::json& j) { j[nlohmann::json::json_pointer(pointer)] = value; };
    };
    // A null edit means no macro file is written and the import points at absent.json. An empty
    // edit writes the good file unchanged, so the failure must come from the profile.
    const struct
    {
        const char* profile;
        Edit edit; // of the macro file; none: the file is not written
        int exitCode;
        const char* message;
    } cases[] = {
        {"p.tsm", set("/events/1/key", "Nokey"), 1, "m.json: /events/1/key: unknown key \"Nokey\""},
        {"p.tsm", set("/events/0/delayMs", -5), 1, "m.json: /events/0/delayMs: expected a whole number"},
        {"p.tsm", set("/events/0/delayMs", 4294967296u), 1,
         "m.json: /events/0/delayMs: value 4294967296 is out"},
        {"p.tsm", set("/events", std::vector<nlohmann::json>(2001, good["events"][0])), 1,
         "m.json: /events: 2001 events, more than 2000"},
        {"p.tsm", set("/id", 4), 1, "m.json: /id: unknown member \"id\""},
        {"p.tsm", nullptr, 1, "absent.json: no such file"},
        {"full.tsm", [](nlohmann::json&) {}, 1, "full.tsm: the profile already holds 100 macros"},
        {"notprofile.tsm", [](nlohmann::json&) {}, 1, "notprofile.tsm: not a profile file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::string macroFile = file("absent.json");
        if (c.edit) {
            nlohmann::json edited = good;
            c.edit(edited);
            std::ofstream(folder / "m.json") << edited.dump(2);
            macroFile = file("m.json");
        }
        // Snapshots taken before each run, so every case is checked on its own, whatever earlier
        // cases left in the folder.
        const std::string bytes = readText(folder / c.profile);
        const std::set<std::string> listing = folderListing();
        const RunResult r = run({"macro", "import", file(c.profile), macroFile});
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(readText(folder / c.profile), bytes) << "the profile file is left as it was";
        // A temporary file left by an aborted save would show up here.
        EXPECT_EQ(folderListing(), listing) << "no file is left behind";
    }
    // The control: the unedited file is imported.
    EXPECT_EQ(run({"macro", "import", file("p.tsm"), file("good.json")}).exitCode, 0);
}

TEST_F(MacroCommands, UsageErrorsAndMissingMacros)
{
    writeImage(folder / "p.tsm", fixtureImage());
    const struct
    {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    } cases[] = {
        {{"macro"}, 64, "macro expects one of its commands: list, export, import"},
        {{"macro", "list"}, 64, "macro list expects one FILE (see tesmarinctl macro list --help)"},
        {{"macro", "frobnicate", file("p.tsm")}, 64, "unknown command 'frobnicate'"},
        {{"macro", "export", file("p.tsm"), "seven", file("m.json")},
         64,
         "macro export expects a profile file, a macro id and the macro file to write"},
        {{"macro", "export", file("p.tsm"), "7"}, 64, "macro export expects"},
        {{"macro", "import", file("p.tsm")},
         64,
         "macro import expects a profile file and the macro file to read"},
        {{"macro", "import", file("p.tsm"), file("m.json"), "--json"},
         64,
         "unknown option '--json' for macro import"},
        {{"macro", "list", file("p.tsm"), "--emulate"}, 64, "unknown option '--emulate' for macro list"},
        {{"macro", "export", file("p.tsm"), "3", file("m.json")},
         1,
         "p.tsm: has no macro 3 (tesmarinctl macro list shows the ids)"},
        {{"macro", "export", file("absent.tsm"), "7", file("m.json")}, 1, "absent.tsm: no such file"},
        {{"macro", "export", file("p.tsm"), "7", file("missing/m.json")}, 1, "m.json: cannot be written"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args)
            line += a + " ";
        SCOPED_TRACE(line);
        const RunResult r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // No case created m.json, including the export into a missing folder and the export of an
    // absent macro.
    EXPECT_FALSE(fs::exists(folder / "m.json"));

    const RunResult help = run({"macro", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    // The help lists each subcommand indented by two spaces and exits with 0.
    for (const char* command : {"list", "export", "import"})
        EXPECT_NE(help.out.find(std::string("  ") + command), std::string::npos) << help.out;
}
