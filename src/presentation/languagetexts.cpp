/*
 * Turns a system language or POSIX locale name into one of the supported language ids, and works
 * out the current language from a choice that could not be stored, then the stored setting, then
 * the system language. It builds each language's file name and keeps every parsed language file in
 * m_files, keyed by language index. A cached file is read again only when its modification time or
 * size on disk has changed. Text lookups hold m_mutex while they find the file and read the value,
 * because the cache is shared and the returned pointer points into it.
 */
#include "presentation/languagetexts.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace tesmarin::presentation {

namespace {

// One regional id and the main id it is read as; foldSystemLangId scans the table in order and
// takes the first entry whose from matches.
struct Fold
{
    std::uint16_t from;
    std::uint16_t to;
};

// Regional variants read the file of their main language.
constexpr Fold kFolding[] = {
    {0x0C04, 0x0804}, {0x1004, 0x0404},

    {0x080A, 0x040A}, {0x0C0A, 0x040A}, {0x100A, 0x040A}, {0x140A, 0x040A}, {0x180A, 0x040A},
    {0x1C0A, 0x040A}, {0x200A, 0x040A}, {0x240A, 0x040A}, {0x280A, 0x040A}, {0x2C0A, 0x040A},
    {0x300A, 0x040A}, {0x340A, 0x040A}, {0x380A, 0x040A}, {0x3C0A, 0x040A}, {0x400A, 0x040A},
    {0x440A, 0x040A}, {0x480A, 0x040A}, {0x4C0A, 0x040A}, {0x500A, 0x040A},

    {0x080C, 0x040C}, {0x0C0C, 0x040C}, {0x100C, 0x040C}, {0x140C, 0x040C},

    {0x0810, 0x0410}, {0x0816, 0x0416}, {0x0813, 0x0413}, {0x081D, 0x041D},

    {0x0809, 0x0409}, {0x0C09, 0x0409}, {0x1009, 0x0409}, {0x1409, 0x0409}, {0x1809, 0x0409},
    {0x1C09, 0x0409}, {0x2009, 0x0409}, {0x2409, 0x0409}, {0x2809, 0x0409}, {0x2C09, 0x0409},

    {0x0807, 0x0407}, {0x0C07, 0x0407}, {0x1007, 0x0407}, {0x1407, 0x0407},
};

struct LocaleLang
{
    std::string_view language;
    std::string_view territory; // empty: the language without a known territory
    std::uint16_t langId;
};

// An exact language and territory pair wins wherever it sits. The entry with an empty territory
// answers for a language whose territory is missing or not listed.
constexpr LocaleLang kLocales[] = {
    {"zh", "TW", 0x0404}, {"zh", "CN", 0x0804}, {"zh", "HK", 0x0C04}, {"zh", "SG", 0x1004},
    {"zh", "MO", 0x1404}, {"zh", "", 0x0804},

    {"en", "US", 0x0409}, {"en", "GB", 0x0809}, {"en", "AU", 0x0C09}, {"en", "CA", 0x1009},
    {"en", "NZ", 0x1409}, {"en", "IE", 0x1809}, {"en", "ZA", 0x1C09}, {"en", "JM", 0x2009},
    {"en", "BZ", 0x2809}, {"en", "TT", 0x2C09}, {"en", "ZW", 0x3009}, {"en", "PH", 0x3409},
    {"en", "IN", 0x4009}, {"en", "MY", 0x4409}, {"en", "SG", 0x4809}, {"en", "", 0x0409},

    {"es", "ES", 0x0C0A}, {"es", "MX", 0x080A}, {"es", "GT", 0x100A}, {"es", "CR", 0x140A},
    {"es", "PA", 0x180A}, {"es", "DO", 0x1C0A}, {"es", "VE", 0x200A}, {"es", "CO", 0x240A},
    {"es", "PE", 0x280A}, {"es", "AR", 0x2C0A}, {"es", "EC", 0x300A}, {"es", "CL", 0x340A},
    {"es", "UY", 0x380A}, {"es", "PY", 0x3C0A}, {"es", "BO", 0x400A}, {"es", "SV", 0x440A},
    {"es", "HN", 0x480A}, {"es", "NI", 0x4C0A}, {"es", "PR", 0x500A}, {"es", "US", 0x540A},
    {"es", "", 0x0C0A},

    {"fr", "FR", 0x040C}, {"fr", "BE", 0x080C}, {"fr", "CA", 0x0C0C}, {"fr", "CH", 0x100C},
    {"fr", "LU", 0x140C}, {"fr", "MC", 0x180C}, {"fr", "", 0x040C},

    {"it", "IT", 0x0410}, {"it", "CH", 0x0810}, {"it", "", 0x0410},   {"pt", "BR", 0x0416},
    {"pt", "PT", 0x0816}, {"pt", "", 0x0416},   {"nl", "NL", 0x0413}, {"nl", "BE", 0x0813},
    {"nl", "", 0x0413},   {"sv", "SE", 0x041D}, {"sv", "FI", 0x081D}, {"sv", "", 0x041D},

    {"de", "DE", 0x0407}, {"de", "CH", 0x0807}, {"de", "AT", 0x0C07}, {"de", "LU", 0x1007},
    {"de", "LI", 0x1407}, {"de", "", 0x0407},

    {"ja", "", 0x0411},   {"ko", "", 0x0412},   {"ru", "", 0x0419},
};

// Only the ASCII letters A to Z and a to z change case; other bytes, including UTF-8 sequences,
// are left as they are.
std::string ascii(std::string_view s, bool upper)
{
    std::string out(s);
    for (char& c : out) {
        if (upper && c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return out;
}

// Maps any index outside the array to 0. The zero entries at 3 and 4 still pass.
int validIndex(int languageIndex)
{
    return (languageIndex < 0 || languageIndex >= int(kSupportedLangIds.size())) ? 0 : languageIndex;
}

} // namespace

// Any value not handled falls through to "TEXT".
std::string_view sectionName(TextSection section)
{
    switch (section) {
    case TextSection::Light:
        return "LIGHT";
    case TextSection::Mode:
        return "MODE";
    case TextSection::Text:
        break;
    }
    return "TEXT";
}

std::uint16_t foldSystemLangId(std::uint16_t langId)
{
    const auto it = std::find_if(std::begin(kFolding), std::end(kFolding),
                                 [&](const Fold& f) { return f.from == langId; });
    return it == std::end(kFolding) ? langId : it->to;
}

// Example: "zh_tw.UTF-8" is cut to "zh_tw", giving language "zh" and territory "TW", so 0x0404.
// "de_BE" has no exact entry and falls back to the "de" entry, 0x0407. "C" and "" match no
// language, so kFallbackLangId.
std::uint16_t langIdFromLocaleName(std::string_view locale)
{
    // Drops the codeset and the modifier before splitting, so "en_GB@euro" compares as "en" and
    // "GB".
    locale = locale.substr(0, locale.find_first_of(".@"));
    const std::size_t sep = locale.find_first_of("_-");
    const std::string language = ascii(locale.substr(0, sep), false);
    const std::string territory =
        sep == std::string_view::npos ? std::string() : ascii(locale.substr(sep + 1), true);

    const LocaleLang* languageOnly = nullptr;
    for (const LocaleLang& l : kLocales) {
        if (l.language != language)
            continue;
        if (l.territory == territory)
            return l.langId;
        if (l.territory.empty())
            languageOnly = &l;
    }
    return languageOnly ? languageOnly->langId : kFallbackLangId;
}

// The buffer is ample: the name is always "Lang", four hex digits and ".ini", 12 characters.
std::string languageFileName(int languageIndex)
{
    char name[32];
    std::snprintf(name, sizeof name, "Lang%04X.ini", unsigned(kSupportedLangIds[validIndex(languageIndex)]));
    return name;
}

LanguageTexts::LanguageTexts(std::filesystem::path moduleFolder, LanguageSettings& settings,
                             SystemLanguage systemLanguage)
    : m_moduleFolder(std::move(moduleFolder)), m_settings(settings),
      m_systemLanguage(std::move(systemLanguage))
{
}

// A stored 0 counts as no choice. A stored id above 0xFFFF gives the fallback but is not
// overwritten. A stored 16-bit id is returned even when it is not in kSupportedLangIds.
std::uint16_t LanguageTexts::currentLangId()
{
    if (m_unstoredChoice)
        return *m_unstoredChoice;
    const std::optional<std::uint32_t> stored = m_settings.languageId();
    if (stored && *stored != 0)
        return *stored > 0xFFFF ? kFallbackLangId : static_cast<std::uint16_t>(*stored);

    // An empty SystemLanguage function counts as the fallback. The langId == 0 test is needed
    // because kSupportedLangIds holds zeros, which find would otherwise match.
    std::uint16_t langId = foldSystemLangId(m_systemLanguage ? m_systemLanguage() : kFallbackLangId);
    if (langId == 0 ||
        std::find(kSupportedLangIds.begin(), kSupportedLangIds.end(), langId) == kSupportedLangIds.end())
        langId = kFallbackLangId;
    // A choice that cannot be stored is worked out again next time.
    m_settings.setLanguageId(langId);
    return langId;
}

// Zero entries are skipped, so an unsupported stored id, for example 0x0411, gives index 0.
int LanguageTexts::currentIndex()
{
    const std::uint16_t langId = currentLangId();
    for (std::size_t i = 0; i < kSupportedLangIds.size(); ++i) {
        if (kSupportedLangIds[i] != 0 && kSupportedLangIds[i] == langId)
            return int(i);
    }
    return 0;
}

// When the store succeeds, any in-memory override is dropped so the stored value governs. When it
// fails, the override shadows the setting until a later choice is stored.
bool LanguageTexts::chooseLanguage(int languageIndex)
{
    if (languageIndex < 0 || languageIndex >= int(kSupportedLangIds.size()) ||
        kSupportedLangIds[languageIndex] == 0)
        return false;
    const std::uint16_t langId = kSupportedLangIds[std::size_t(languageIndex)];
    if (m_settings.setLanguageId(langId)) {
        m_unstoredChoice.reset();
        return true;
    }
    m_unstoredChoice = langId;
    return false;
}

std::filesystem::path LanguageTexts::languageFilePath(int languageIndex) const
{
    return m_moduleFolder / languageFileName(languageIndex);
}

std::string LanguageTexts::text(TextSection section, std::string_view key)
{
    return text(section, key, currentIndex());
}

// The pointer from languageFile points into m_files, so it is only used while the lock is held.
// Indexes 3 and 4 read "Lang0000.ini".
std::string LanguageTexts::text(TextSection section, std::string_view key, int languageIndex)
{
    std::lock_guard lock(m_mutex);
    const CIniFile* file = languageFile(validIndex(languageIndex));
    if (file == nullptr)
        return std::string(kErrorText);
    // The "#Error" default is cut to kMaxTextChars as well.
    return file->value(sectionName(section), key, kErrorText, kMaxTextChars);
}

// When the file cannot be stat'ed, its cache entry is dropped so that a deleted file stops
// answering.
const CIniFile* LanguageTexts::languageFile(int languageIndex)
{
    const std::filesystem::path path = languageFilePath(languageIndex);
    std::error_code ec;
    const auto modified = std::filesystem::last_write_time(path, ec);
    // file_size runs only when last_write_time succeeded, so ec reports whichever call failed.
    const std::uintmax_t size = ec ? 0 : std::filesystem::file_size(path, ec);
    if (ec) {
        m_files.erase(languageIndex);
        return nullptr;
    }
    const auto cached = m_files.find(languageIndex);
    // Both time and size must match. A rewrite within the clock's resolution is still caught when
    // the size changed.
    if (cached != m_files.end() && cached->second.modified == modified && cached->second.size == size)
        return &cached->second.ini;

    // The file is parsed into a temporary so that a failed load never leaves a half-filled entry;
    // the old entry is erased instead.
    CachedFile file{modified, size, {}};
    if (!file.ini.load(path)) {
        m_files.erase(languageIndex);
        return nullptr;
    }
    // Assignment replaces the old CIniFile, so a pointer from an earlier call for this index is no
    // longer valid.
    return &(m_files[languageIndex] = std::move(file)).ini;
}

} // namespace tesmarin::presentation
