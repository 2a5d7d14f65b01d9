/*
 * Tests how the switching rules are saved to and loaded from their JSON file in a scratch folder.
 * It covers the exact text written, defaults for a missing file or left-out members, a damaged
 * file being refused whole with the reason and path, and damaged files being kept aside under
 * numbered names before a save replaces them. The last test checks where the file lives under the
 * configuration folders.
 */
#include "autoswitch/rulesfile.h"

#include "scratchfolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include <stdlib.h>

namespace tesmarin::autoswitch {
namespace {

class RulesFile : public ::testing::Test
{
protected:
    // Creates the missing "tesmarin" folder first, so any text can be put in place before a load.
    void write(const std::string& text)
    {
        std::filesystem::create_directories(m_file.parent_path());
        std::ofstream(m_file, std::ios::binary) << text;
    }
    static std::string read(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        // Gives an empty string when the file is missing.
        return {std::istreambuf_iterator<char>(in), {}};
    }

    test::ScratchFolder m_folder{"autoswitch-rules"};
    // Inside a "tesmarin" folder that does not exist until a save or write creates it.
    std::filesystem::path m_file = m_folder.path() / "tesmarin" / "autoswitch.json";
    // Rules are disabled, the default is 2, one rule has a title, and one has a non-ASCII
    // application to check the UTF-8 round trip.
    RuleSet m_rules{false, 2, {{"firefox", "*YouTube*", 3}, {"Code", "", 1}, {"编辑器", "", 2}}};
};

TEST_F(RulesFile, SavesReadableJsonAndLoadsItBack)
{
    const SavedRules saved = saveRulesFile(m_file, m_rules);
    ASSERT_TRUE(saved.saved) << saved.error;
    EXPECT_TRUE(saved.keptAside.empty());
    // Indents by two spaces and ends with a newline. An empty title is left out of a rule, and
    // non-ASCII text is written as it is, not escaped.
    EXPECT_EQ(read(m_file), "{\n"
                            "  \"enabled\": false,\n"
                            "  \"default\": 2,\n"
                            "  \"rules\": [\n"
                            "    {\n"
                            "      \"application\": \"firefox\",\n"
                            "      \"title\": \"*YouTube*\",\n"
                            "      \"profile\": 3\n"
                            "    },\n"
                            "    {\n"
                            "      \"application\": \"Code\",\n"
                            "      \"profile\": 1\n"
                            "    },\n"
                            "    {\n"
                            "      \"application\": \"编辑器\",\n"
                            "      \"profile\": 2\n"
                            "    }\n"
                            "  ]\n"
                            "}\n");
    const LoadedRules loaded = loadRulesFile(m_file);
    EXPECT_EQ(loaded.result, RulesLoad::Loaded);
    EXPECT_EQ(loaded.rules, m_rules);
}

TEST_F(RulesFile, StayIsWrittenAsAWord)
{
    m_rules.defaultProfile = kStay;
    ASSERT_TRUE(saveRulesFile(m_file, m_rules).saved);
    // kStay is written as the word "stay", not as a number.
    EXPECT_NE(read(m_file).find("\"default\": \"stay\""), std::string::npos);
    EXPECT_EQ(loadRulesFile(m_file).rules, m_rules);
}

TEST_F(RulesFile, AMissingFileGivesTheDefaults)
{
    const LoadedRules loaded = loadRulesFile(m_file);
    EXPECT_EQ(loaded.result, RulesLoad::Missing);
    EXPECT_EQ(loaded.rules, RuleSet{});
    // A default RuleSet is enabled, so a missing file means switching is on with no rules.
    EXPECT_TRUE(loaded.rules.enabled);
}

TEST_F(RulesFile, MembersLeftOutKeepTheirDefaultsAndUnknownOnesAreIgnored)
{
    write(R"({"rules": [{"application": "steam", "profile": 2, "note": "mine"}], "later": 1})");
    const LoadedRules loaded = loadRulesFile(m_file);
    ASSERT_EQ(loaded.result, RulesLoad::Loaded) << loaded.error;
    // The left-out enabled and default members take true and kStay, the title is empty, and the
    // unknown "note" and "later" members are ignored.
    EXPECT_EQ(loaded.rules, (RuleSet{true, kStay, {{"steam", "", 2}}}));
}

TEST_F(RulesFile, ADamagedFileIsRefusedWholeAndSaysWhy)
{
    struct Case
    {
        std::string text;
        const char* says;
    };
    // Each case needs only a fragment of the reason. A bad second rule is reported as "rule 2".
    const Case cases[] = {
        {"", "parse error"},
        {"[1, 2]", "does not hold a JSON object"},
        {R"({"enabled": "yes"})", "\"enabled\""},
        {R"({"default": 4})", "\"default\""},
        {R"({"default": "keep"})", "\"default\""},
        {R"({"rules": {}})", "\"rules\""},
        {R"({"rules": [7]})", "rule 1: not an object"},
        {R"({"rules": [{"profile": 1}]})", "rule 1: \"application\" is missing"},
        {R"({"rules": [{"application": 5, "profile": 1}]})", "\"application\" is not a string"},
        {R"({"rules": [{"application": "a", "title": [], "profile": 1}]})", "\"title\" is not a string"},
        {R"({"rules": [{"application": "a"}]})", "\"profile\" is not 1, 2 or 3"},
        {R"({"rules": [{"application": "a", "profile": 1.5}]})", "\"profile\""},
        {R"({"rules": [{"application": "a", "profile": 1}, {"application": "a", "profile": 0}]})",
         "rule 2: "},
        {R"({"rules": [{"application": "  ", "profile": 1}]})", "needs an application"},
        {R"({"rules": [{"application": ")" + std::string(300, 'x') + R"(", "profile": 1}]})", "longer than"},
        {"{\"rules\": [[[[[[[[[[]]]]]]]]]]}", "nested more than"},
        {"{\"x\": \"" + std::string(1024 * 1024, 'x') + "\"}", "larger than"},
    };
    // Every case must also name the file, and must give back the default rules rather than part of
    // what was read.
    for (const Case& c : cases) {
        write(c.text);
        const LoadedRules loaded = loadRulesFile(m_file);
        EXPECT_EQ(loaded.result, RulesLoad::Damaged) << c.text.substr(0, 80);
        EXPECT_NE(loaded.error.find(c.says), std::string::npos) << loaded.error;
        EXPECT_NE(loaded.error.find(m_file.string()), std::string::npos) << loaded.error;
        EXPECT_EQ(loaded.rules, RuleSet{});
    }
}

TEST_F(RulesFile, MoreRulesThanTheListHoldsIsDamaged)
{
    std::string text = R"({"rules": [)";
    // The loop runs from 0 to kMaxRules inclusive, which writes one rule more than the limit.
    for (std::size_t i = 0; i <= kMaxRules; ++i)
        text += std::string(i ? "," : "") + R"({"application": "a", "profile": 1})";
    write(text + "]}");
    EXPECT_EQ(loadRulesFile(m_file).result, RulesLoad::Damaged);
}

TEST_F(RulesFile, ASaveKeepsADamagedFileAsideAndSaysWhere)
{
    write("{ damaged");
    SavedRules saved = saveRulesFile(m_file, m_rules);
    ASSERT_TRUE(saved.saved) << saved.error;
    // The damaged file is renamed to the file's name plus ".damaged", and its contents are kept as
    // they were.
    EXPECT_EQ(saved.keptAside, m_file.string() + ".damaged");
    EXPECT_EQ(read(saved.keptAside), "{ damaged");
    EXPECT_EQ(loadRulesFile(m_file).rules, m_rules);

    // A second damaged file does not take the first one's place.
    write("also damaged");
    saved = saveRulesFile(m_file, m_rules);
    ASSERT_TRUE(saved.saved) << saved.error;
    EXPECT_EQ(saved.keptAside, m_file.string() + ".damaged-2");
    EXPECT_EQ(read(m_file.string() + ".damaged"), "{ damaged");
    EXPECT_EQ(read(saved.keptAside), "also damaged");

    // A good file is simply replaced.
    saved = saveRulesFile(m_file, RuleSet{});
    ASSERT_TRUE(saved.saved) << saved.error;
    EXPECT_TRUE(saved.keptAside.empty());
}

TEST_F(RulesFile, NothingIsWrittenWhenTheDamagedFileCannotBeKeptAside)
{
    write("{ damaged");
    // Every name for keeping it is taken.
    for (int n = 1; n <= 100; ++n)
        std::ofstream(m_file.string() + (n == 1 ? ".damaged" : ".damaged-" + std::to_string(n)));
    const SavedRules saved = saveRulesFile(m_file, m_rules);
    EXPECT_FALSE(saved.saved);
    EXPECT_NE(saved.error.find("cannot be kept aside"), std::string::npos) << saved.error;
    // The save is refused and the damaged file stays where it was, unchanged.
    EXPECT_EQ(read(m_file), "{ damaged");
}

TEST_F(RulesFile, AFailedSaveSaysWhyAndLeavesTheFile)
{
    ASSERT_TRUE(saveRulesFile(m_file, m_rules).saved);
    // The file's place is a folder the writer may not write into.
    const std::filesystem::path blocked = m_folder.path() / "file-not-folder";
    std::ofstream(blocked) << "x";
    const SavedRules saved = saveRulesFile(blocked / "autoswitch.json", m_rules);
    EXPECT_FALSE(saved.saved);
    EXPECT_NE(saved.error.find("cannot be saved"), std::string::npos) << saved.error;
    // A failed save elsewhere leaves the file saved earlier readable as before.
    EXPECT_EQ(loadRulesFile(m_file).rules, m_rules);
}

TEST(RulesFilePlace, IsInTheConfigurationFolder)
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // The old values are copied out so the variables can be put back after the test.
    const std::string keptConfig = config ? config : "", keptHome = home ? home : "";
    ::setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
    // XDG_CONFIG_HOME is used when set to something non-empty.
    EXPECT_EQ(rulesFileFromEnvironment(),
              std::filesystem::path("/somewhere/config/tesmarin/autoswitch.json"));
    ::setenv("XDG_CONFIG_HOME", "", 1);
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(rulesFileFromEnvironment(),
              std::filesystem::path("/home/someone/.config/tesmarin/autoswitch.json"));
    ::setenv("XDG_CONFIG_HOME", keptConfig.c_str(), 1);
    ::setenv("HOME", keptHome.c_str(), 1);
}

} // namespace
} // namespace tesmarin::autoswitch
