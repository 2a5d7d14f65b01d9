// Every text key the program's sources look up is in the list of keys
// (assets/lang/keys.txt), which the language file tests hold the files to.

#include "buildpaths.h"
#include "langcheck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace lc = tesmarin::langcheck;

namespace {

// The program's sources are scanned, not the tests.
const std::filesystem::path kSourceDir =
    std::filesystem::path(::tesmarin::test::build::sourceFolder()) / "src";

// One string per lookup, "SECTION KEY @line", so one comparison checks section, key and line
// together and prints all of them on failure.
std::vector<std::string> keysOf(const std::vector<lc::TextLookup>& lookups)
{
    std::vector<std::string> keys;
    for (const lc::TextLookup& l : lookups)
        keys.push_back(l.section + " " + l.key + " @" + std::to_string(l.line));
    return keys;
}

TEST(TextLookupScan, FindsBothCallFormsAndIgnoresCommentsAndOtherLiterals)
{
    const std::string code = R"code(
// text("IN_A_COMMENT") and text(TextSection::Light, "ALSO_IN_A_COMMENT")
/* text("IN_A_BLOCK_COMMENT")
   spans lines */ auto a = texts.text("MAIN_CAPTION");
auto b = m_texts->text(TextSection::Light, "Usb");
auto c = text(presentation::TextSection::Mode, "254", index);
auto d = text( TextSection::Text ,
               "PROFILE_1");
auto e = setText("NOT_A_LOOKUP") + context("NOT_EITHER") + plaintext("NOR_THIS");
char q = '"'; auto f = text("AFTER_A_QUOTE_CHARACTER"); int n = 1'000;
auto g = R"raw(text("IN_A_RAW_STRING"))raw"; auto h = text("ESCAPED \"QUOTE\"");
)code";
    EXPECT_EQ(
        keysOf(lc::findTextLookups(code)),
        (std::vector<std::string>{"TEXT MAIN_CAPTION @4", "LIGHT Usb @5", "MODE 254 @6", "TEXT PROFILE_1 @7",
                                  "TEXT AFTER_A_QUOTE_CHARACTER @10", R"(TEXT ESCAPED \"QUOTE\" @11)"}));
}

TEST(TextLookupScan, FindsCatalogueKeyNamesInTables)
{
    const std::string code = R"code(
    {0x01, "IDS_KEYBOARD_ESC"}, {0x16D, "MEDIA_PALYER_1"}, // "IDS_KEYBOARD_IN_COMMENT"
    {0x00, ""}, {0x01, "IDS_KEYBOARD_"}, {0x02, "MEDIA_EDIT_TISHI"}, {0x03, "KEY_01E"}
)code";
    EXPECT_EQ(keysOf(lc::findCatalogueKeys(code)),
              (std::vector<std::string>{"TEXT IDS_KEYBOARD_ESC @2", "TEXT MEDIA_PALYER_1 @2"}));
}

TEST(TextLookupScan, EveryKeyLookedUpInTheSourcesIsInTheManifest)
{
    // Parsed afresh here, apart from the copy the language file tests share.
    const lc::Manifest manifest =
        lc::parseManifest(lc::readFile(lc::languageSources() / "keys.txt").value_or(""));
    ASSERT_FALSE(manifest.entries.empty());
    ASSERT_TRUE(std::filesystem::is_directory(kSourceDir)) << kSourceDir;

    std::size_t filesScanned = 0;
    for (const auto& item : std::filesystem::recursive_directory_iterator(kSourceDir)) {
        const std::string ext = item.path().extension().string();
        // Only C and C++ sources count; directories and other files are skipped.
        if (!item.is_regular_file() || (ext != ".h" && ext != ".cpp" && ext != ".hpp" && ext != ".cc"))
            continue;
        ++filesScanned;
        const std::string code = lc::readFile(item.path()).value_or("");
        std::vector<lc::TextLookup> lookups = lc::findTextLookups(code);
        const std::vector<lc::TextLookup> catalogue = lc::findCatalogueKeys(code);
        // Catalogue names reach the program through tables rather than text() calls, so both
        // scans' results are checked against the manifest.
        lookups.insert(lookups.end(), catalogue.begin(), catalogue.end());
        for (const lc::TextLookup& l : lookups)
            EXPECT_NE(manifest.find(l.section, l.key), nullptr)
                << std::filesystem::relative(item.path(), kSourceDir).string() << ":" << l.line << ": "
                << l.section << " \"" << l.key << "\" is in no language file list (assets/lang/keys.txt)";
    }
    // Guards against a source folder or filter that would let the test pass with nothing scanned.
    EXPECT_GT(filesScanned, 0u);
}

} // namespace
