/*
 * Tests LanguageTexts, which picks the interface language from a stored setting or else from the
 * system language, maps it to one of three list places (0 is 0x0409, 1 is 0x0404, 2 is 0x0804) and
 * reads texts from that language's Lang file. FakeSettings stands in for the settings: it records
 * every write and can refuse them. A lambda supplies the system language, so results never depend
 * on the host. The lookup tests write three language files in three encodings into a folder of
 * their own and show that the current choice and the file contents are both read again at each
 * lookup.
 */
#include "presentation/languagetexts.h"

#include "testbytes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace tesmarin::presentation;
using namespace tesmarin::presentation::test;
namespace fs = std::filesystem;

namespace {

// In-memory settings. setLanguageId counts every call in writes, refused ones too, changes stored
// only while writable, and returns writable as its success.
class FakeSettings : public LanguageSettings
{
public:
    std::optional<std::uint32_t> languageId() override { return stored; }
    bool setLanguageId(std::uint32_t langId) override
    {
        ++writes;
        if (writable)
            stored = langId;
        return writable;
    }

    // nullopt means nothing is stored; the ZeroMeansNoChoice row shows a stored 0 is treated the
    // same way.
    std::optional<std::uint32_t> stored;
    bool writable = true;
    int writes = 0;
};

// One row of the table: the stored setting and the system language going in, and the current
// language, list place and stored setting expected right after construction.
struct ChoiceCase
{
    const char* name;
    std::optional<std::uint32_t> stored;
    std::uint16_t system;
    std::uint16_t langId;
    int index;
    std::optional<std::uint32_t> storedAfter;
};

// gtest calls this to print a parameter in failure messages, so a case is shown by its name and
// not as raw bytes.
void PrintTo(const ChoiceCase& c, std::ostream* os)
{
    *os << c.name;
}

class LanguageChoice : public testing::TestWithParam<ChoiceCase>
{
};

TEST_P(LanguageChoice, FollowsTheStoredChoiceOrTheSystemLanguage)
{
    const ChoiceCase& c = GetParam();
    FakeSettings settings;
    settings.stored = c.stored;
    // The folder does not exist because choosing a language reads no files; the lambda captures c
    // by reference, which is fine because GetParam's case outlives texts.
    LanguageTexts texts("/nonexistent", settings, [&] { return c.system; });

    EXPECT_EQ(texts.currentLangId(), c.langId);
    EXPECT_EQ(texts.currentIndex(), c.index);
    EXPECT_EQ(settings.stored, c.storedAfter);
}

// Trace of the first row: nothing is stored and the system gives 0x0C04, which folds to 0x0804,
// place 2, and 0x0804 is then stored. German 0x0407 is not one of the three, so English 0x0409 is
// used and stored. A stored 0x0407 is reported as it is but shows place 0. A stored 0x10404 is not
// cut down to 0x0404; it gives English and stays untouched.
INSTANTIATE_TEST_SUITE_P(
    Cases, LanguageChoice,
    testing::Values(
        // No choice stored: the folded system language, stored once worked out.
        ChoiceCase{"HongKongFoldsToSimplified", std::nullopt, 0x0C04, 0x0804, 2, 0x0804},
        ChoiceCase{"SingaporeFoldsToTraditional", std::nullopt, 0x1004, 0x0404, 1, 0x0404},
        ChoiceCase{"GermanIsNotSupported", std::nullopt, 0x0407, 0x0409, 0, 0x0409},
        ChoiceCase{"AustrianFoldsToUnsupportedGerman", std::nullopt, 0x0C07, 0x0409, 0, 0x0409},
        ChoiceCase{"BritishFoldsToEnglish", std::nullopt, 0x0809, 0x0409, 0, 0x0409},
        ChoiceCase{"Taiwan", std::nullopt, 0x0404, 0x0404, 1, 0x0404},
        ChoiceCase{"ZeroMeansNoChoice", 0u, 0x0804, 0x0804, 2, 0x0804},
        // A stored choice is used as it is and never rewritten.
        ChoiceCase{"StoredTraditional", 0x0404u, 0x0804, 0x0404, 1, 0x0404},
        ChoiceCase{"StoredUnsupportedKeepsItsValue", 0x0407u, 0x0804, 0x0407, 0, 0x0407},
        ChoiceCase{"StoredValueBeyondSixteenBits", 0x10404u, 0x0804, 0x0409, 0, 0x10404}),
    [](const testing::TestParamInfo<ChoiceCase>& info) { return info.param.name; });

// When the settings refuse the write, nothing is cached: two writes are tried over construction
// and the two queries, and each query still gives the folded language.
TEST(LanguageChoice, WorksOutTheLanguageAgainWhenItCannotBeStored)
{
    FakeSettings settings;
    settings.writable = false;
    LanguageTexts texts("/nonexistent", settings, [] { return std::uint16_t{0x0C04}; });
    EXPECT_EQ(texts.currentLangId(), 0x0804);
    EXPECT_EQ(texts.currentIndex(), 2);
    EXPECT_EQ(settings.stored, std::nullopt);
    EXPECT_EQ(settings.writes, 2);
}

// Folding goes by a table, not by masking. 0x2C09 folds to 0x0409 but 0x3009 is left alone, and
// 0x1404 stays 0x1404 even though 0x1004 folds. Ids not in the table, including 0, come back
// unchanged.
TEST(LanguageChoice, FoldsRegionalVariantsToTheirMainLanguage)
{
    const std::pair<std::uint16_t, std::uint16_t> cases[] = {{0x0C04, 0x0804},
                                                             {0x1004, 0x0404},
                                                             {0x080A, 0x040A},
                                                             {0x500A, 0x040A},
                                                             {0x080C, 0x040C},
                                                             {0x140C, 0x040C},
                                                             {0x0810, 0x0410},
                                                             {0x0816, 0x0416},
                                                             {0x0813, 0x0413},
                                                             {0x081D, 0x041D},
                                                             {0x0809, 0x0409},
                                                             {0x2C09, 0x0409},
                                                             {0x0807, 0x0407},
                                                             {0x1407, 0x0407},
                                                             // not in the table: unchanged
                                                             {0x0404, 0x0404},
                                                             {0x0804, 0x0804},
                                                             {0x1404, 0x1404},
                                                             {0x3009, 0x3009},
                                                             {0x540A, 0x540A},
                                                             {0, 0}};
    // std::hex makes a failure print the system id in hexadecimal.
    for (const auto& [system, folded] : cases)
        EXPECT_EQ(foldSystemLangId(system), folded) << std::hex << system;
}

// The language and region are read from the name. A codeset after "." or a modifier after "@" is
// ignored, and "-" works like "_". A bare language gives its main id ("zh" gives 0x0804). An
// unknown region of a known language gives the main id, so "en_XX" gives 0x0409. C, POSIX, an
// empty name and unknown languages give 0x0409. Regional ids such as 0x0C04 are returned unfolded,
// because folding is a separate step.
TEST(LanguageChoice, TakesTheSystemLanguageFromTheLocale)
{
    const std::pair<const char*, std::uint16_t> cases[] = {{"zh_TW.UTF-8", 0x0404},
                                                           {"zh_HK.UTF-8", 0x0C04},
                                                           {"zh_CN.GB18030", 0x0804},
                                                           {"zh_SG", 0x1004},
                                                           {"zh", 0x0804},
                                                           {"en_US.UTF-8", 0x0409},
                                                           {"en_GB.UTF-8", 0x0809},
                                                           {"en_IE@euro", 0x1809},
                                                           {"en_XX", 0x0409},
                                                           {"de_AT.UTF-8", 0x0C07},
                                                           {"de", 0x0407},
                                                           {"fr_CA", 0x0C0C},
                                                           {"es_AR.UTF-8", 0x2C0A},
                                                           {"pt_PT", 0x0816},
                                                           {"sv_FI", 0x081D},
                                                           {"nl_BE", 0x0813},
                                                           {"it_CH", 0x0810},
                                                           {"zh-TW", 0x0404},
                                                           {"C", 0x0409},
                                                           {"POSIX", 0x0409},
                                                           {"C.UTF-8", 0x0409},
                                                           {"", 0x0409},
                                                           {"xx_YY", 0x0409}};
    for (const auto& [locale, langId] : cases)
        EXPECT_EQ(langIdFromLocaleName(locale), langId) << locale;
}

#ifndef _WIN32
// systemLangId takes the first non-empty variable of LC_ALL, LC_MESSAGES and LANG, so the empty
// LC_MESSAGES is passed over at first. de_CH gives 0x0807 unfolded. The variables are saved and
// put back afterwards so that later tests see the host's values.
TEST(LanguageChoice, SystemLanguageFollowsTheLocaleVariablesInOrder)
{
    // Keeps both the value and whether the variable was set at all, so an unset variable can be
    // unset again rather than left set to empty.
    const auto keep = [](const char* name) {
        const char* v = std::getenv(name);
        return std::pair<std::string, bool>(v ? v : "", v != nullptr);
    };
    const auto lcAll = keep("LC_ALL"), lcMessages = keep("LC_MESSAGES"), lang = keep("LANG");

    ::unsetenv("LC_ALL");
    ::setenv("LC_MESSAGES", "", 1);
    ::setenv("LANG", "zh_TW.UTF-8", 1);
    EXPECT_EQ(systemLangId(), 0x0404);
    ::setenv("LC_MESSAGES", "zh_HK.UTF-8", 1);
    EXPECT_EQ(systemLangId(), 0x0C04);
    ::setenv("LC_ALL", "de_CH.UTF-8", 1);
    EXPECT_EQ(systemLangId(), 0x0807);

    for (const auto& [name, value] :
         {std::pair{"LC_ALL", lcAll}, {"LC_MESSAGES", lcMessages}, {"LANG", lang}}) {
        if (value.second)
            ::setenv(name, value.first.c_str(), 1);
        else
            ::unsetenv(name);
    }
}
#endif

// Place 3 and place 4 are empty places named Lang0000.ini. Places outside the list (5 and -1) name
// the English file.
TEST(LanguageFiles, AreNamedAfterTheLanguageOfTheIndex)
{
    EXPECT_EQ(languageFileName(0), "Lang0409.ini");
    EXPECT_EQ(languageFileName(1), "Lang0404.ini");
    EXPECT_EQ(languageFileName(2), "Lang0804.ini");
    EXPECT_EQ(languageFileName(3), "Lang0000.ini");
    EXPECT_EQ(languageFileName(4), "Lang0000.ini");
    EXPECT_EQ(languageFileName(5), "Lang0409.ini");
    EXPECT_EQ(languageFileName(-1), "Lang0409.ini");
}

struct PickCase
{
    int index;
    bool accepted;
    std::optional<std::uint32_t> storedAfter;
    std::uint16_t langId;
};

// Every case starts with 0x0404 stored and a system language of 0x0409, so a result of 0x0404
// shows the stored value was kept. A refused index returns false and changes neither the setting
// nor the current language.
TEST(LanguageChoiceByUser, StoresOneOfTheThreeLanguagesAndRefusesOtherIndexes)
{
    const PickCase cases[] = {
        {0, true, 0x0409, 0x0409},
        {1, true, 0x0404, 0x0404},
        {2, true, 0x0804, 0x0804},
        // The two empty places of the list and indexes outside it are no language.
        {3, false, 0x0404, 0x0404},
        {4, false, 0x0404, 0x0404},
        {-1, false, 0x0404, 0x0404},
        {5, false, 0x0404, 0x0404},
    };
    for (const PickCase& c : cases) {
        SCOPED_TRACE(c.index);
        FakeSettings settings;
        settings.stored = 0x0404;
        LanguageTexts texts("/nonexistent", settings, [] { return std::uint16_t(0x0409); });
        EXPECT_EQ(texts.chooseLanguage(c.index), c.accepted);
        EXPECT_EQ(settings.stored, c.storedAfter);
        EXPECT_EQ(texts.currentLangId(), c.langId);
    }
}

// When the settings refuse a choice, chooseLanguage returns false, yet the choice still applies to
// this object. A new LanguageTexts then reads the old stored 0x0409.
TEST(LanguageChoiceByUser, AChoiceTheSettingsRefuseHoldsForThisRunOnly)
{
    FakeSettings settings;
    settings.stored = 0x0409;
    settings.writable = false;
    LanguageTexts texts("/nonexistent", settings, [] { return std::uint16_t(0x0409); });
    EXPECT_FALSE(texts.chooseLanguage(2));
    EXPECT_EQ(texts.currentLangId(), 0x0804);
    EXPECT_EQ(texts.currentIndex(), 2);

    LanguageTexts nextRun("/nonexistent", settings, [] { return std::uint16_t(0x0409); });
    EXPECT_EQ(nextRun.currentLangId(), 0x0409);

    // Once the settings take a choice again, the stored value counts again.
    settings.writable = true;
    // After a write that succeeds, the object follows the settings again: a value put straight
    // into stored (0x0804) becomes the current language.
    EXPECT_TRUE(texts.chooseLanguage(1));
    EXPECT_EQ(settings.stored, 0x0404u);
    settings.stored = 0x0804;
    EXPECT_EQ(texts.currentLangId(), 0x0804);
}

// Each test gets a folder named after itself, so tests never share files, and remove_all first
// clears what an aborted run left behind. The English file is plain bytes with CRLF lines, an
// empty value, a 300-character value and LIGHT and MODE sections. The 0404 file is UTF-16
// little-endian with a byte order mark, and the 0804 file is UTF-8 with a byte order mark.
class LanguageLookup : public testing::Test
{
protected:
    void SetUp() override
    {
        m_folder =
            fs::temp_directory_path() /
            (std::string("tesmarin-lang-") + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        write("Lang0409.ini",
              bytesOf("[TEXT]\r\nMAIN_CAPTION=Keyboard settings\r\nEMPTY=\r\nLONG=" + std::string(300, 'x') +
                      "\r\n[LIGHT]\r\nSpeed=Speed\r\n[MODE]\r\n254=User defined\r\n"));
        write("Lang0404.ini", utf16Bytes(u"[TEXT]\r\nMAIN_CAPTION=\u9375\u76E4\u8A2D\u5B9A\r\n", false));
        write("Lang0804.ini", bytesOf("\xEF\xBB\xBF[TEXT]\r\nMAIN_CAPTION=\xE9\x94\xAE\xE7\x9B\x98\r\n"));
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // Binary mode writes the bytes unchanged, and trunc lets a test replace a file's whole
    // contents.
    void write(const char* name, const std::vector<std::byte>& bytes)
    {
        std::ofstream out(m_folder / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    fs::path m_folder;
    FakeSettings m_settings;
};

// The 0404 text is expected as UTF-8 bytes, so UTF-16 files are converted when read. The lowercase
// "main_caption" shows that keys match without regard to case.
TEST_F(LanguageLookup, ReadsTheFileOfTheCurrentLanguage)
{
    LanguageTexts texts(m_folder, m_settings, [] { return std::uint16_t{0x0409}; });
    m_settings.stored = 0x0404;
    EXPECT_EQ(texts.text("MAIN_CAPTION"), "\xE9\x8D\xB5\xE7\x9B\xA4\xE8\xA8\xAD\xE5\xAE\x9A");
    m_settings.stored = 0x0804; // a changed choice takes effect at the next lookup
    EXPECT_EQ(texts.text("main_caption"), "\xE9\x94\xAE\xE7\x9B\x98");
    m_settings.stored = 0x0407; // unsupported: English
    EXPECT_EQ(texts.text("MAIN_CAPTION"), "Keyboard settings");
}

// The choice is stored after construction, so the default system language reader the constructor
// uses does not matter here.
TEST_F(LanguageLookup, ShowsErrorForAMissingKeyOrFileAndKeepsEmptyTexts)
{
    LanguageTexts texts(m_folder, m_settings);
    m_settings.stored = 0x0409;
    // A missing key gives "#Error", while a key with an empty value gives an empty string.
    EXPECT_EQ(texts.text("NO_SUCH_KEY"), "#Error");
    EXPECT_EQ(texts.text("EMPTY"), "");
    EXPECT_EQ(texts.text(TextSection::Text, "MAIN_CAPTION", 3), "#Error"); // Lang0000.ini does not exist
    // Places 7 and -2 fall back to the English file. The 300-character LONG value comes back cut
    // to 259 characters.
    EXPECT_EQ(texts.text(TextSection::Text, "MAIN_CAPTION", 7), "Keyboard settings");
    EXPECT_EQ(texts.text(TextSection::Text, "MAIN_CAPTION", -2), "Keyboard settings");
    EXPECT_EQ(texts.text(TextSection::Text, "LONG", 0), std::string(259, 'x'));

    // Once the file is gone, lookups fail, so texts are not held over from the earlier read.
    fs::remove(m_folder / "Lang0409.ini");
    EXPECT_EQ(texts.text("MAIN_CAPTION"), "#Error");
}

// The one-argument text() reads [TEXT]; Light and Mode read [LIGHT] and [MODE]. A key is found
// only in its own section.
TEST_F(LanguageLookup, ReadsEachSectionByItself)
{
    LanguageTexts texts(m_folder, m_settings);
    m_settings.stored = 0x0409;
    EXPECT_EQ(texts.text(TextSection::Light, "Speed"), "Speed");
    EXPECT_EQ(texts.text(TextSection::Mode, "254"), "User defined");
    EXPECT_EQ(texts.text(TextSection::Text, "Speed"), "#Error");
    EXPECT_EQ(texts.text(TextSection::Light, "MAIN_CAPTION"), "#Error");
}

TEST_F(LanguageLookup, SeesAFileChangedOnDisk)
{
    LanguageTexts texts(m_folder, m_settings);
    m_settings.stored = 0x0409;
    EXPECT_EQ(texts.text("MAIN_CAPTION"), "Keyboard settings");
    // The new contents use LF line endings and are seen at the very next lookup.
    write("Lang0409.ini", bytesOf("[TEXT]\nMAIN_CAPTION=Changed\n"));
    EXPECT_EQ(texts.text("MAIN_CAPTION"), "Changed");
}

} // namespace
