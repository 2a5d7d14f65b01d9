// The three language files against the list of every text key the program
// looks up (assets/lang/keys.txt).

#include "buildpaths.h"
#include "langcheck.h"
#include "presentation/inifile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using tesmarin::presentation::CIniFile;
namespace lc = tesmarin::langcheck;

namespace {

// The first file is the one the others are compared with in SettingNamesAreTheSameInEveryLanguage;
// each name's first eight characters also name its test instances.
const std::vector<std::string> kLanguageFiles = {"Lang0409.ini", "Lang0404.ini", "Lang0804.ini"};
// Compared whole with the reader's sections, so a file may hold these three and no other.
const std::vector<std::string> kSections = {"TEXT", "LIGHT", "MODE"};
// What a lookup returns at most (the rest of a longer text is cut off).
constexpr std::size_t kMaxTextChars = 259;
// Measured by displayColumns, so a caption may have 12 narrow characters or 6 wide ones.
constexpr std::size_t kMaxCaptionColumns = 12;

// Parsed once per run and shared; a missing keys.txt reads as "" and yields no entries, which the
// tests assert against.
const lc::Manifest& manifest()
{
    static const lc::Manifest m =
        lc::parseManifest(lc::readFile(lc::languageSources() / "keys.txt").value_or(""));
    return m;
}

// Counts each byte that is not a continuation byte (10xxxxxx), one per character of valid UTF-8:
// U+5B8F's three bytes count 1.
std::size_t codePoints(std::string_view utf8)
{
    return static_cast<std::size_t>(std::count_if(
        utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

enum class LineKind
{
    Blank,
    Comment,
    Section,
    Key
};

// How the reader takes each line of the file (the byte order mark belongs to
// the first line).
std::vector<LineKind> lineKinds(const std::string& text)
{
    std::vector<LineKind> kinds;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Spaces, tabs, '\r' and byte order mark bytes are skipped before the first remaining
        // character decides the kind; a line of only those is blank.
        const std::size_t first = line.find_first_not_of(" \t\r\xEF\xBB\xBF");
        if (first == std::string::npos)
            kinds.push_back(LineKind::Blank);
        else
            kinds.push_back(line[first] == ';'   ? LineKind::Comment
                            : line[first] == '[' ? LineKind::Section
                                                 : LineKind::Key);
    }
    return kinds;
}

TEST(LanguageManifest, IsWellFormedAndCoversEverySection)
{
    const lc::Manifest& m = manifest();
    // An empty manifest would let every per-key test pass with nothing checked, so this fails
    // first.
    ASSERT_FALSE(m.entries.empty()) << "cannot read " << lc::languageSources() / "keys.txt";
    // Each malformed or repeated manifest line becomes its own failure, carrying its keys.txt line
    // number.
    for (const std::string& error : m.errors)
        ADD_FAILURE() << error;
    for (const std::string& section : kSections)
        EXPECT_TRUE(std::any_of(m.entries.begin(), m.entries.end(),
                                [&](const lc::ManifestEntry& e) { return e.section == section; }))
            << "no key of section " << section;
}

class LanguageFile : public testing::TestWithParam<std::string>
{
protected:
    // A fatal failure here skips the test body, so every test of the fixture can rely on the raw
    // bytes, the loaded reader and a non-empty manifest.
    void SetUp() override
    {
        m_path = lc::languageSources() / GetParam();
        m_raw = lc::readFile(m_path).value_or("");
        ASSERT_FALSE(m_raw.empty()) << "cannot read " << m_path;
        ASSERT_TRUE(m_ini.load(m_path)) << m_path;
        ASSERT_FALSE(manifest().entries.empty());
    }

    std::filesystem::path m_path;
    std::string m_raw;
    CIniFile m_ini;
};

TEST_P(LanguageFile, IsUtf8WithByteOrderMarkAndHasExactlyTheThreeSections)
{
    EXPECT_TRUE(m_raw.starts_with("\xEF\xBB\xBF"));
    EXPECT_TRUE(lc::isValidUtf8(m_raw));
    // The reader must detect the byte order mark itself, not only find the bytes present.
    EXPECT_EQ(m_ini.encoding(), CIniFile::Encoding::Utf8Bom);
    EXPECT_EQ(m_ini.sections(), kSections);

    // A second header of a section would hide its keys: only the first is read.
    const std::vector<LineKind> kinds = lineKinds(m_raw);
    // Each section header line counts here, so a repeated header makes the count exceed three even
    // when the reader lists three sections.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), LineKind::Section), std::ssize(kSections));
}

TEST_P(LanguageFile, HasEveryKeyOfTheManifestWithAText)
{
    for (const lc::ManifestEntry& e : manifest().entries) {
        SCOPED_TRACE(e.section + " " + e.key);
        // ASSERT stops at the first missing key, since reading its text would be meaningless; the
        // trace names it.
        ASSERT_TRUE(m_ini.contains(e.section, e.key)) << "missing from " << GetParam();
        // The length check below can only catch a text longer than kMaxTextChars if the limit
        // passed here lets more characters through.
        const std::string text = m_ini.value(e.section, e.key, "", CIniFile::kMaxValueChars);
        EXPECT_FALSE(text.empty());
        EXPECT_LE(codePoints(text), kMaxTextChars) << "would be cut off: " << text;
        EXPECT_EQ(text.find_first_of("\r\n\t"), std::string::npos);
    }
}

TEST_P(LanguageFile, HoldsNoKeyOutsideTheManifestAndNoKeyTwice)
{
    std::size_t readerKeys = 0;
    for (const std::string& section : m_ini.sections()) {
        for (const std::string& key : m_ini.keys(section)) {
            ++readerKeys;
            // find ignores case, so a key spelled in another case than the manifest still passes
            // here.
            EXPECT_NE(manifest().find(section, key), nullptr)
                << GetParam() << ": " << section << " " << key << " is not a key the program looks up";
        }
    }
    // The reader keeps only the first of two equal keys and skips lines that
    // are no key, so the key lines outnumber its keys when a file has either.
    const std::vector<LineKind> kinds = lineKinds(m_raw);
    // A file with one key line repeated gives one more key line than reader keys, and so does a
    // line without a key.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), LineKind::Key), static_cast<std::ptrdiff_t>(readerKeys))
        << GetParam() << " repeats a key or has a line that is no key";
}

TEST_P(LanguageFile, FormatTextsHoldExactlyTheirPlaceholder)
{
    for (const lc::ManifestEntry& e : manifest().entries) {
        const std::string text = m_ini.value(e.section, e.key);
        const std::vector<std::string> conversions = lc::formatConversions(text);
        SCOPED_TRACE(e.section + " " + e.key + "=" + text);
        switch (e.use) {
        case lc::TextUse::FormatInt:
            // "%d of %d" yields two conversions and fails here, as does "%i", which is a different
            // conversion.
            EXPECT_EQ(conversions, std::vector<std::string>{"%d"});
            break;
        case lc::TextUse::FormatString:
            EXPECT_EQ(conversions, std::vector<std::string>{"%s"});
            break;
        // Covers Plain, SameInEveryLanguage and Caption; even "%%" fails here.
        default:
            // Shown as it is, so a '%' would show up doubled or garbled
            // wherever a caller formats it after all.
            EXPECT_EQ(text.find('%'), std::string::npos) << "a '%' in a text that is no format";
        }
    }
}

TEST_P(LanguageFile, CaptionsFitTheirButtons)
{
    for (const lc::ManifestEntry& e : manifest().entries) {
        if (e.use != lc::TextUse::Caption)
            continue;
        const std::string text = m_ini.value(e.section, e.key);
        EXPECT_LE(lc::displayColumns(text), kMaxCaptionColumns) << e.section << " " << e.key << "=" << text;
    }
}

TEST_P(LanguageFile, IsCopiedBesideThePrograms)
{
    const std::filesystem::path copy =
        std::filesystem::path(::tesmarin::test::build::programFolder()) / GetParam();
    // A missing copy reads as "" and so differs from the non-empty source.
    EXPECT_EQ(lc::readFile(copy).value_or(""), m_raw) << copy << " differs from " << m_path;
}

INSTANTIATE_TEST_SUITE_P(All, LanguageFile, testing::ValuesIn(kLanguageFiles),
                         [](const testing::TestParamInfo<std::string>& info) {
                             // Parameter names may hold only letters, digits and underscores, so
                             // "Lang0409.ini" is cut to "Lang0409".
                             return info.param.substr(0, 8);
                         });

TEST(LanguageFiles, SettingNamesAreTheSameInEveryLanguage)
{
    // Loaded apart from the fixture, since all files are needed at once.
    std::vector<CIniFile> files(kLanguageFiles.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        ASSERT_TRUE(files[i].load(lc::languageSources() / kLanguageFiles[i])) << kLanguageFiles[i];
    for (const lc::ManifestEntry& e : manifest().entries) {
        if (e.use != lc::TextUse::SameInEveryLanguage)
            continue;
        // Each file is compared with the first, so a difference is reported against
        // kLanguageFiles[0].
        for (std::size_t i = 1; i < files.size(); ++i)
            EXPECT_EQ(files[i].value(e.section, e.key), files[0].value(e.section, e.key))
                << e.key << " in " << kLanguageFiles[i];
    }
}

} // namespace
