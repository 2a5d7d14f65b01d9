/*
 * Checks CIniFile, which reads, edits and writes the program's skin and option files. Text is
 * loaded from bytes or from a file, and its encoding is detected and kept: UTF-8 with or without a
 * byte order mark, or UTF-16 in either byte order. Lookups follow the grammar of kGrammar: names
 * match without regard to case, blanks are trimmed, and the first line of a key in the first
 * section of a name wins. setValue edits lines in place, so toBytes and save reproduce untouched
 * bytes exactly, and save writes through a temporary file.
 */
#include "presentation/inifile.h"

#include "model/atomicfile.h"
#include "testbytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/stat.h>

using namespace tesmarin::presentation;
using namespace tesmarin::presentation::test;
namespace fs = std::filesystem;

namespace {

// One text covering every rule in the lookup cases: CRLF endings, a line before any section, keys
// that differ only in case, padded and quoted values, a ';' inside a value, lines with no '=' or
// no key, and a second section named like the first apart from case and blanks.
constexpr std::string_view kGrammar = "; the skin of the test dialog\r\n"
                                      "top=before any section\r\n"
                                      "[Text]\r\n"
                                      "Key=first\r\n"
                                      "KEY=second\r\n"
                                      "  Spaced Key   =   padded value   \r\n"
                                      "Quoted=\"  kept spaces  \"\r\n"
                                      "Single='x'\r\n"
                                      "Unmatched=\"abc'\r\n"
                                      "Empty=\r\n"
                                      "Semi=a ; part of the value\r\n"
                                      "   ;Commented=no\r\n"
                                      "NoEquals\r\n"
                                      "=no key\r\n"
                                      "Equals=a=b\r\n"
                                      "\r\n"
                                      "[Second]\r\n"
                                      "key = v2\r\n"
                                      " [ text ] \r\n"
                                      "Key=from the repeated section\r\n"
                                      "Other=only in the repeated section\r\n";

// The result of loadFromBytes is ignored here; cases that need the load to succeed call it
// directly.
CIniFile iniOf(std::string_view text)
{
    CIniFile ini;
    const auto bytes = bytesOf(text);
    ini.loadFromBytes(bytes);
    return ini;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A folder under the system temporary folder, named after the running test. It is emptied first so
// that leftovers of an earlier run cannot change the result, and it is removed on destruction.
class TempFolder
{
public:
    TempFolder()
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        m_path = fs::temp_directory_path() / (std::string("tesmarin-ini-") + info->name());
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~TempFolder() { fs::remove_all(m_path); }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

struct LookupCase
{
    const char* section;
    const char* key;
    const char* expected;
};

// gtest uses this to name each parameter in its output as section/key instead of printing raw
// bytes.
void PrintTo(const LookupCase& c, std::ostream* os)
{
    *os << c.section << "/" << c.key;
}

class IniGrammar : public testing::TestWithParam<LookupCase>
{
};

TEST_P(IniGrammar, ReadsLikeThePrivateProfileFunctions)
{
    const CIniFile ini = iniOf(kGrammar);
    const LookupCase& c = GetParam();
    // Every lookup passes "<default>" so that an absent key shows; contains must agree, being true
    // exactly when a real value comes back.
    EXPECT_EQ(ini.value(c.section, c.key, "<default>"), c.expected) << c.section << " / " << c.key;
    EXPECT_EQ(ini.contains(c.section, c.key), std::string_view(c.expected) != "<default>");
}

// The last three cases show that lines before the first section belong to no section, not even the
// empty name.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniGrammar,
    testing::Values(LookupCase{"Text", "Key", "first"},                  // first line of a key wins
                    LookupCase{"TEXT", "key", "first"},                  // names without regard to case
                    LookupCase{" text ", " KEY ", "first"},              // blanks around names
                    LookupCase{"Text", "spaced key", "padded value"},    // blanks around the value
                    LookupCase{"Text", "Quoted", "  kept spaces  "},     // a quoted value loses its quotes
                    LookupCase{"Text", "Single", "x"},                   // single quotes as well
                    LookupCase{"Text", "Unmatched", "\"abc'"},           // but only a matching pair
                    LookupCase{"Text", "Empty", ""},                     // present and empty, not the default
                    LookupCase{"Text", "Semi", "a ; part of the value"}, // no comments after a value
                    LookupCase{"Text", "Equals", "a=b"},                 // the first '=' splits
                    LookupCase{"Text", ";Commented", "<default>"},       // a comment line
                    LookupCase{"Text", "NoEquals", "<default>"},         // a line without '='
                    LookupCase{"Text", "Other", "<default>"},            // only the first section of a name
                    LookupCase{"Second", "KEY", "v2"}, LookupCase{"Missing", "Key", "<default>"},
                    LookupCase{"Text", "top", "<default>"}, // lines before any section
                    LookupCase{"", "top", "<default>"}));

TEST(IniFile, ListsSectionsAndKeysInFileOrderOnce)
{
    const CIniFile ini = iniOf(kGrammar);
    // Second is listed once, although the file repeats the first section as [ text ]. Keys come
    // from the first section of the name only, in file order, without the duplicate KEY, and lines
    // with no '=' or no key and the comment line are not keys.
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"Text", "Second"}));
    EXPECT_EQ(ini.keys("TEXT"), (std::vector<std::string>{"Key", "Spaced Key", "Quoted", "Single",
                                                          "Unmatched", "Empty", "Semi", "Equals"}));
    EXPECT_TRUE(ini.keys("Missing").empty());
}

TEST(IniFile, CutsResultsToTheLimitInCharacters)
{
    // 300 ASCII letters and 300 three-byte characters show that the limit counts characters: 259
    // characters of the Chinese text are 777 bytes.
    const std::string longAscii(300, 'a');
    std::string longChinese;
    for (int i = 0; i < 300; ++i)
        longChinese += "\xE5\xAD\x97"; // U+5B57, three bytes in UTF-8
    const CIniFile ini = iniOf("[T]\nA=" + longAscii + "\nC=" + longChinese + "\n");

    EXPECT_EQ(ini.value("T", "A", {}, 259), std::string(259, 'a'));
    EXPECT_EQ(ini.value("T", "C", {}, 259), longChinese.substr(0, 259 * 3));
    EXPECT_EQ(ini.value("T", "A"), longAscii); // under the skin limit of 2047
    // The limit cuts the default as well when the key is missing.
    EXPECT_EQ(ini.value("T", "missing", longAscii, 10), std::string(10, 'a'));
}

struct EncodingCase
{
    const char* name;
    std::vector<std::byte> bytes;
    CIniFile::Encoding encoding;
};

std::vector<EncodingCase> encodingCases()
{
    // U+5B57 and U+1F3B9 (a surrogate pair in UTF-16).
    const std::u16string text16 = u"[Text]\r\nCAPTION=\u5B57 \U0001F3B9\r\n";
    const std::string text8 = "[Text]\r\nCAPTION=\xE5\xAD\x97 \xF0\x9F\x8E\xB9\r\n";
    return {
        {"Utf8", bytesOf(text8), CIniFile::Encoding::Utf8},
        {"Utf8Bom", bytesOf("\xEF\xBB\xBF" + text8), CIniFile::Encoding::Utf8Bom},
        {"Utf16LE", utf16Bytes(text16, false), CIniFile::Encoding::Utf16LE},
        {"Utf16BE", utf16Bytes(text16, true), CIniFile::Encoding::Utf16BE},
    };
}

TEST(IniFile, ReadsEveryEncodingAndWritesItBackUnchanged)
{
    for (const EncodingCase& c : encodingCases()) {
        SCOPED_TRACE(c.name);
        CIniFile ini;
        ASSERT_TRUE(ini.loadFromBytes(c.bytes));
        EXPECT_EQ(ini.encoding(), c.encoding);
        // Whatever the file's encoding, values come back as UTF-8, and the lowercase names match
        // CAPTION and Text in the file.
        EXPECT_EQ(ini.value("text", "caption"), "\xE5\xAD\x97 \xF0\x9F\x8E\xB9");
        // toBytes reproduces the input byte for byte, byte order mark and surrogate pair included.
        EXPECT_EQ(ini.toBytes(), c.bytes);
    }
}

TEST(IniFile, WritesChangesBackInTheEncodingItWasReadIn)
{
    const std::u16string original = u"; colours\r\n[KEYCOLOR]\r\nMode=1\r\n\r\n[Other]\r\nx=\u5B57\r\n";
    for (bool bigEndian : {false, true}) {
        CIniFile ini;
        ini.loadFromBytes(utf16Bytes(original, bigEndian));
        ini.setValue("keycolor", "MODE", "5");      // replaces, keeping the key's spelling
        ini.setValue("KEYCOLOR", "Speed", "2");     // added at the end of its section
        ini.setValue("New", "Key", "\u5B57 value"); // a new section at the end

        // The edited line keeps the spelling Mode, Speed goes before the blank line that ends
        // KEYCOLOR, and the new section follows a CRLF blank line; the whole is encoded back in
        // the original byte order.
        const std::u16string expected =
            u"; colours\r\n[KEYCOLOR]\r\nMode=5\r\nSpeed=2\r\n\r\n[Other]\r\nx=\u5B57\r\n"
            u"\r\n[New]\r\nKey=\u5B57 value\r\n";
        EXPECT_EQ(ini.toBytes(), utf16Bytes(expected, bigEndian));
    }
}

TEST(IniFile, KeepsLineEndingsAndAMissingFinalLineEnd)
{
    CIniFile ini = iniOf("[A]\nx=1\n; note\ny=2");
    ini.setValue("A", "x", "3");
    // Editing x keeps the LF endings and leaves the last line without a line end, as it was read.
    EXPECT_EQ(stringOf(ini.toBytes()), "[A]\nx=3\n; note\ny=2");
    ini.setValue("A", "z", "4");
    // Appending a key first ends the old last line with the file's LF, then adds z=4 with its own
    // LF.
    EXPECT_EQ(stringOf(ini.toBytes()), "[A]\nx=3\n; note\ny=2\nz=4\n");

    // A lone CR is a line end too, both when reading and when writing back.
    const CIniFile oldMac = iniOf("[A]\rx=1\ry=2\r");
    EXPECT_EQ(oldMac.value("a", "y"), "2");
    EXPECT_EQ(stringOf(oldMac.toBytes()), "[A]\rx=1\ry=2\r");
}

TEST(IniFile, NewFilesAreUtf8WithWindowsLineEnds)
{
    CIniFile ini;
    ini.setValue("KEYCOLOR", "Mode", "1");
    EXPECT_EQ(ini.encoding(), CIniFile::Encoding::Utf8);
    // A file that was never loaded takes UTF-8 without a byte order mark and CRLF line ends.
    EXPECT_EQ(stringOf(ini.toBytes()), "[KEYCOLOR]\r\nMode=1\r\n");
}

TEST(IniFile, AValueCannotAddLinesOrSections)
{
    CIniFile ini = iniOf("[A]\r\nx=1\r\n");
    ini.setValue("A", "x", "evil\r\n[B]\r\ny=2");
    // CR and LF in a value each become a space, so the value stays on one line; here each CRLF
    // turns into two spaces.
    EXPECT_EQ(ini.value("A", "x"), "evil  [B]  y=2");
    EXPECT_EQ(ini.sections(), std::vector<std::string>{"A"});

    for (const auto& [section, key] : std::vector<std::pair<std::string, std::string>>{
             {"A", "a=b"}, {"A", ";x"}, {"A", "[B]"}, {"A]", "k"}, {"A", ""}, {"", "k"}, {"A\nB", "k"}}) {
        ini.setValue(section, key, "v");
    }
    EXPECT_EQ(stringOf(ini.toBytes()), "[A]\r\nx=evil  [B]  y=2\r\n");
}

TEST(IniFile, ReplacesMalformedTextInsteadOfFailing)
{
    const CIniFile badUtf8 = iniOf("[A]\nx=\xC3(\x80\nz=\xE0\x80\x80\n");
    // Each malformed sequence becomes U+FFFD (EF BF BD) instead of failing the load; the lone C3
    // and the stray 80 give one each.
    EXPECT_EQ(badUtf8.value("A", "x"), "\xEF\xBF\xBD(\xEF\xBF\xBD");
    EXPECT_EQ(badUtf8.value("A", "z"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"); // overlong NUL

    // An unpaired surrogate and a dangling odd byte.
    auto bytes = utf16Bytes(u"[A]\nx=\xD800y\n", false);
    bytes.push_back(std::byte{'q'});
    CIniFile odd;
    odd.loadFromBytes(bytes);
    // The unpaired surrogate becomes U+FFFD, and the odd byte after the last line leaves x
    // untouched.
    EXPECT_EQ(odd.value("A", "x"), "\xEF\xBF\xBDy");
}

TEST(IniFile, LoadReportsAnUnreadableFile)
{
    TempFolder folder;
    CIniFile ini = iniOf("[A]\nx=1\n");
    EXPECT_FALSE(ini.load(folder.path() / "missing.ini"));
    // A failed load clears what was loaded before, and the encoding returns to UTF-8.
    EXPECT_FALSE(ini.contains("A", "x"));
    // A folder path fails just as a missing file does.
    EXPECT_FALSE(ini.load(folder.path())); // a folder
    EXPECT_EQ(ini.encoding(), CIniFile::Encoding::Utf8);
}

TEST(IniFile, SavesAtomicallyInTheEncodingItWasReadIn)
{
    TempFolder folder;
    const fs::path file = folder.path() / "rozu.ini";
    {
        std::ofstream out(file, std::ios::binary);
        out << "\xEF\xBB\xBF[KEYCOLOR]\r\nMode=1\r\n";
    }
    CIniFile ini;
    ASSERT_TRUE(ini.load(file));
    ini.setValue("KEYCOLOR", "Mode", "254");
    // save keeps the byte order mark found at load and writes the new value in place.
    ASSERT_TRUE(ini.save(file));
    EXPECT_EQ(readFile(file), "\xEF\xBB\xBF[KEYCOLOR]\r\nMode=254\r\n");
    // The folder must hold only the target, so the temporary file used for the atomic save is gone
    // after the rename.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1)
        << "no temporary file is left behind";

    CIniFile again;
    ASSERT_TRUE(again.load(file));
    EXPECT_EQ(again.value("keycolor", "mode"), "254");
}

TEST(IniFile, AFailedSaveLeavesTheTargetAndNoTemporaryFile)
{
    TempFolder folder;
    CIniFile ini = iniOf("[A]\nx=1\n");

    // The target is a folder holding a file: the rename over it fails.
    const fs::path target = folder.path() / "target.ini";
    // A non-empty folder at the target path cannot be replaced by a rename, so the save fails, and
    // the folder must still hold only the target afterwards.
    fs::create_directories(target);
    std::ofstream(target / "inside") << "kept";
    EXPECT_FALSE(ini.save(target));
    EXPECT_EQ(readFile(target / "inside"), "kept");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);

    // A target whose parent folder does not exist fails as well.
    EXPECT_FALSE(ini.save(folder.path() / "no-such-folder" / "x.ini"));
}

#ifndef _WIN32
// The option files are saved as the program's other files: through a link,
// never over a pipe or device, and with the leftovers of a killed save
// removed once they are stale. (Pipes and links as here are POSIX's.)
TEST(IniFile, SavesThroughLinksRefusesSpecialFilesAndClearsStaleTemporaries)
{
    TempFolder folder;
    const CIniFile ini = iniOf("[A]\nx=1\n");

    const fs::path real = folder.path() / "real.ini";
    std::ofstream(real) << "[A]\nx=0\n";
    const fs::path link = folder.path() / "link.ini";
    fs::create_symlink(real, link);
    // Saving through a link writes the file it points to and leaves the link in place.
    ASSERT_TRUE(ini.save(link));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readFile(real), "[A]\nx=1\n");

    const fs::path pipe = folder.path() / "pipe.ini";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // A fifo at the target is refused, and it is neither written nor replaced.
    EXPECT_FALSE(ini.save(pipe));
    EXPECT_EQ(fs::status(pipe).type(), fs::file_type::fifo);

    // A temporary file of a save killed long ago, and one of a save that may
    // still be running.
    const fs::path killed = folder.path() / tesmarin::model::tempFileName("real.ini", 4711, 0);
    const fs::path running = folder.path() / tesmarin::model::tempFileName("real.ini", 4712, 0);
    std::ofstream(killed) << "[A]\nx=";
    std::ofstream(running) << "[A]\nx=";
    // Backdated to one second past kStaleTempAge, so only killed counts as stale, while running
    // keeps its fresh time.
    fs::last_write_time(killed, fs::file_time_type::clock::now() - tesmarin::model::kStaleTempAge -
                                    std::chrono::seconds(1));
    // This save of real.ini removes the stale temporary and leaves the recent one.
    ASSERT_TRUE(ini.save(real));
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(fs::exists(running));
}
#endif

} // namespace
