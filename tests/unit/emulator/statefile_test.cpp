/*
 * Tests saving and loading the emulated keyboard's memory as a JSON state file. saveStateFile
 * writes each memory area as lower-case hex and reports failures through an error string.
 * loadStateFile returns Loaded, Missing or Refused. It applies only the members present. A refusal
 * leaves the memory unchanged and names the file and the problem in the error. Each test works in
 * its own temporary folder.
 */
#include "emulator/statefile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace tesmarin::emulator;
namespace fs = std::filesystem;

namespace {

class StateFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The random seed and the test's name keep the folders of different tests and runs apart;
        // remove_all clears anything left from an earlier run.
        m_dir = fs::temp_directory_path() /
                ("tesmarin-state-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path file(const char* name) const { return m_dir / name; }

    static void write(const fs::path& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path m_dir;
};

// Compares every field the tests change, ledStatus by its bytes.
bool sameMemory(const KeyboardMemory& a, const KeyboardMemory& b)
{
    return a.settings == b.settings && a.params == b.params && a.keyMaps == b.keyMaps &&
           a.macroArea == b.macroArea && a.defaultKeyMap == b.defaultKeyMap && a.keyColours == b.keyColours &&
           a.ledStatus.bytes == b.ledStatus.bytes && a.bootMode == b.bootMode;
}

} // namespace

TEST_F(StateFile, SavedStateLoadsBackUnchanged)
{
    KeyboardMemory memory = KeyboardMemory::factoryDefaults();
    memory.settings[10] = 2;
    memory.keyMaps[1][5] = 0xAB;
    memory.macroArea[8191] = 0x7F;
    memory.keyColours[539] = 0x11;
    // After toggleBank the LED status is written as "0503", as checked below.
    memory.ledStatus.toggleBank();
    memory.bootMode = true;

    std::string error;
    ASSERT_TRUE(saveStateFile(file("kb.json"), memory, error)) << error;
    const std::string text = read(file("kb.json"));
    EXPECT_NE(text.find("\"ledStatus\": \"0503\""), std::string::npos);
    EXPECT_NE(text.find("\"bootMode\": true"), std::string::npos);
    // Hex is written in lower case, so 0xAB appears only as "ab".
    EXPECT_EQ(text.find("AB"), std::string::npos); // lower-case hex
    EXPECT_NE(text.find("ab"), std::string::npos);

    KeyboardMemory loaded = KeyboardMemory::factoryDefaults();
    ASSERT_EQ(loadStateFile(file("kb.json"), loaded, error), StateLoad::Loaded) << error;
    EXPECT_TRUE(sameMemory(loaded, memory));

    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
}

TEST_F(StateFile, MissingFileAndMissingMembersKeepTheDefaults)
{
    KeyboardMemory memory = KeyboardMemory::factoryDefaults();
    std::string error;
    // A missing file reports Missing rather than Refused.
    EXPECT_EQ(loadStateFile(file("none.json"), memory, error), StateLoad::Missing);

    // The unknown member is ignored, ledStatus sets bank 1, and the absent key maps keep their
    // defaults.
    write(file("partial.json"), R"({"ledStatus": "0503", "unknown": [1, 2]})");
    ASSERT_EQ(loadStateFile(file("partial.json"), memory, error), StateLoad::Loaded) << error;
    EXPECT_EQ(memory.ledStatus.bank(), 1);
    EXPECT_EQ(memory.keyMaps[0], KeyboardMemory::factoryDefaults().keyMaps[0]);
}

TEST_F(StateFile, TheLastOfRepeatedMembersCounts)
{
    write(file("twice.json"), R"({"ledStatus": "0000", "ledStatus": "0503"})");
    KeyboardMemory memory = KeyboardMemory::factoryDefaults();
    std::string error;
    ASSERT_EQ(loadStateFile(file("twice.json"), memory, error), StateLoad::Loaded) << error;
    EXPECT_EQ(memory.ledStatus.bank(), 1);
}

TEST_F(StateFile, MacroAreaFollowsTheAnnouncedCapacity)
{
    KeyboardMemory memory = KeyboardMemory::factoryDefaults();
    // 96 hex digits make the 48 settings bytes; digits 22 and 23 are byte 11, here 01, announcing
    // a 128-byte macro area.
    std::string settings(96, '0');
    settings[22] = '0';
    settings[23] = '1'; // byte 11: one unit of 128 bytes
    // "aa55" fills only the first two bytes; the rest of the 128 stays zero.
    write(file("small.json"), "{\"settings\": \"" + settings + "\", \"macroArea\": \"aa55\"}");
    std::string error;
    ASSERT_EQ(loadStateFile(file("small.json"), memory, error), StateLoad::Loaded) << error;
    EXPECT_EQ(memory.macroArea.size(), 128u);
    EXPECT_EQ(memory.macroArea[0], 0xAA);
    EXPECT_EQ(memory.macroArea[2], 0x00);

    // 258 digits are 129 bytes, one more than the announced capacity, so the file is refused.
    write(file("big.json"),
          "{\"settings\": \"" + settings + "\", \"macroArea\": \"" + std::string(2 * 129, 'f') + "\"}");
    EXPECT_EQ(loadStateFile(file("big.json"), memory, error), StateLoad::Refused);
    EXPECT_NE(error.find("more than the capacity"), std::string::npos);
}

TEST_F(StateFile, HostileFilesAreRefusedWithoutChangingTheMemory)
{
    // 648 digits are 324 bytes, a whole key map, so that only the third map is wrong in the last
    // key-map case.
    const std::string keyMap(648, '0');
    const struct
    {
        std::string text;
        const char* error;
    } cases[] = {
        {"not json", "line 1"},
        {"{\n\n \"settings\": @}", "line 3"},
        {R"({"settings": "\ud800"})", "line 1"},
        {"{\"settings\": \"\xff\"}", "line 1"},
        {"{\"settings\": \"a\x01\"}", "line 1"},
        {R"({"a": 1,})", "line 1"},
        {R"({"settings": 1e999})", "number overflow"},
        {"[1, 2]", "does not hold a JSON object"},
        {R"({"settings": 12})", "\"settings\" is not a hex string"},
        {R"({"settings": "0g"})", "not a hex string"},
        {R"({"settings": "000"})", "not a hex string"},
        {R"({"settings": "00"})", "holds 1 bytes instead of 48"},
        {R"({"keyMaps": "00"})", "\"keyMaps\" is not an array of 3"},
        {"{\"keyMaps\": [\"" + keyMap + "\", \"" + keyMap + "\"]}", "\"keyMaps\" is not an array of 3"},
        {"{\"keyMaps\": [\"" + keyMap + "\", \"" + keyMap + "\", \"00\"]}", "\"keyMaps[2]\" holds 1 bytes"},
        {R"({"bootMode": "yes"})", "\"bootMode\" is not true or false"},
        {R"({"ledStatus": "050203"})", "instead of 2"},
        {std::string(40, '[') + std::string(40, ']'), "nested"},
        {"{\"macroArea\": \"" + std::string(2 * 1024 * 1024, '0') + "\"}", "larger than"},
    };
    for (const auto& c : cases) {
        write(file("bad.json"), c.text);
        KeyboardMemory memory = KeyboardMemory::factoryDefaults();
        // The marker 0x42 shows whether a refused load changed anything.
        memory.params[0] = 0x42;
        std::string error;
        EXPECT_EQ(loadStateFile(file("bad.json"), memory, error), StateLoad::Refused) << c.text.substr(0, 60);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_NE(error.find("bad.json"), std::string::npos) << error;
        EXPECT_EQ(memory.params[0], 0x42);
    }

    KeyboardMemory memory;
    std::string error;
    // A folder in place of the file is refused too.
    EXPECT_EQ(loadStateFile(m_dir, memory, error), StateLoad::Refused); // a folder
}

TEST_F(StateFile, FailedSaveLeavesNoTemporaryFileAndTheTargetUntouched)
{
    std::string error;
    const KeyboardMemory memory = KeyboardMemory::factoryDefaults();
    // A missing parent folder makes the save fail with an error.
    EXPECT_FALSE(saveStateFile(m_dir / "no-such-folder" / "kb.json", memory, error));
    EXPECT_FALSE(error.empty());

    // The rename over a folder fails (for root too): the folder stays as it was.
    fs::create_directories(file("kb.json") / "inside");
    error.clear();
    EXPECT_FALSE(saveStateFile(file("kb.json"), memory, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory(file("kb.json") / "inside"));
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
}
