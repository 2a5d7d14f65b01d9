// tesmarinctl's file commands as a script sees them: exit codes, messages
// and the JSON of a known file.

#include "model/builders.h"
#include "model/profileimage.h"
#include "storage/profilefile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

using namespace tesmarin;
using model::AssignmentKind;
using model::KeyDirection;

namespace fs = std::filesystem;

namespace {

struct RunResult
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string shellQuoted(const std::string& arg)
{
    std::string q = "'";
    for (char c : arg)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class FileCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "tesmarin-cli-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        program = TESMARINCTL_PATH;
        ASSERT_TRUE(fs::exists(program));
    }
    void TearDown() override { fs::remove_all(folder); }

    RunResult run(const std::vector<std::string>& args) const
    {
        std::string command = shellQuoted(program.string());
        for (const std::string& a : args)
            command += " " + shellQuoted(a);
        command +=
            " >" + shellQuoted((folder / "out").string()) + " 2>" + shellQuoted((folder / "err").string());
        const int status = std::system(command.c_str());
        RunResult r;
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = readText(folder / "out");
        r.err = readText(folder / "err");
        return r;
    }

    std::string file(const char* name) const { return (folder / name).string(); }

    fs::path folder;
    fs::path program;
};

// A file with a key, a text that needs escaping, a program without its text,
// a G key playing a macro, and two macros.
void writeFixture(const fs::path& path)
{
    model::ProfileImage image;
    image.createDefaultImage();
    for (int i = 257; i <= 273; ++i)
        image.recordAt(0, i)->gkeyCode = 0;
    *image.recordAt(0, 0x1E) = {AssignmentKind::Key, 0, 0x30, {}};
    *image.recordAt(0, 256) = {AssignmentKind::PlayMacro, 0x0301, 7, {}};
    *image.recordAt(1, 5) = {AssignmentKind::TextBlock, 0, 0, {}};
    image.setSlotText(1, 5, u"a\"b\\c\n\t\x01\u00E4\U0001F600\xD800z");
    // Its offset lies outside the string area, so it comes back without a text.
    *image.recordAt(2, 0x3B) = {AssignmentKind::LaunchProgram, 0, 0xFFFF, {}};
    *image.recordAt(3, 0xC8) = {AssignmentKind::Media, 0, 17, {}};

    const model::MacroRecord first = testsupport::makeMacro(
        7, u"say \"hi\"", {{15, 0x23, KeyDirection::Down}, {0, 0x23, KeyDirection::Up}}, 2);
    model::MacroRecord second = testsupport::makeMacro(1, {}, {}, 255);
    second.isNew = 1;
    image.setMacros({first, second});
    ASSERT_EQ(storage::writeProfileFile(path, image), 1);
}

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
    EXPECT_EQ(run({"--json", "info", file("fixture.tsm")}).out, kFixtureJson);
}

TEST_F(FileCommands, InfoTextIsForPeople)
{
    writeFixture(folder / "fixture.tsm");
    const RunResult r = run({"info", file("fixture.tsm")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (const char* expected : {"A            sends B", "G1 bank A    play macro 7 \"say \\\"hi\\\"\"",
                                 "types \"a\\\"b\\\\c\\n\\t\\u0001", "launches (no text)",
                                 "Up           media command 17", "7 \"say \\\"hi\\\"\": repeat 2, 2 events",
                                 "H down then wait 15 ms", "1 \"\": repeat 255, 0 events, not applied yet"})
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
    EXPECT_EQ(r.out.find('\x01'), std::string::npos) << "control characters from the file stay escaped";
}

TEST_F(FileCommands, ExitCodesAndMessages)
{
    ASSERT_EQ(run({"new", file("new.tsm")}).exitCode, 0);
    EXPECT_EQ(fs::file_size(folder / "new.tsm"), 32832u);

    std::vector<std::uint8_t> bytes(32832);
    {
        std::ifstream in(folder / "new.tsm", std::ios::binary);
        in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    model::storeLe16(&bytes[14], 101);
    bytes[31] = model::ImageHeader::byteSum(std::span(bytes).first<32>());
    {
        std::ofstream out(folder / "many.tsm", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), 32832);
        std::ofstream small(folder / "small.tsm", std::ios::binary);
        small.write(reinterpret_cast<const char*>(bytes.data()), 100);
    }
    fs::create_directory(folder / "dir.tsm");

    struct Case
    {
        std::vector<std::string> args;
        int exitCode;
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
        if (c.exitCode != 0) {
            EXPECT_EQ(r.out, "");
        }
    }
    EXPECT_FALSE(fs::exists(folder / "x.tsm"));
}
