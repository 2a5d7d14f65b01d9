#pragma once

// Every text the user sees is looked up by key in the language file of the
// chosen language: "Lang0409.ini" (English), "Lang0404.ini" (Traditional
// Chinese) or "Lang0804.ini" (Simplified Chinese) in the module folder, with
// the sections TEXT (dialog texts, tooltips, messages), LIGHT (captions of
// the lighting panel) and MODE (lighting mode names keyed by the mode id in
// decimal). A missing file or key shows as "#Error"; a key with an empty value
// gives an empty text.
//
// Program code looks texts up only as text("KEY") or
// text(TextSection::Light, "KEY") (with a language index as third argument
// where it has one), the key always a string literal, so that a test can
// find every key the program uses by scanning the sources and check it in
// all three language files. Mode names are the exception: their keys are
// mode ids, looked up as text(TextSection::Mode, std::to_string(id)).

#include "presentation/inifile.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tesmarin::presentation {

// The sections "TEXT", "LIGHT" and "MODE".
enum class TextSection
{
    Text,
    Light,
    Mode
};

std::string_view sectionName(TextSection section);

// Where the language choice is stored: the double word "dwLanguageId" of the
// program's settings key. Implemented over the settings store; called on the
// thread that looks texts up.
class LanguageSettings
{
public:
    virtual ~LanguageSettings() = default;
    // The stored value; nullopt when it is missing or not a double word.
    virtual std::optional<std::uint32_t> languageId() = 0;
    // false when the value cannot be stored.
    virtual bool setLanguageId(std::uint32_t langId) = 0;
};

// The supported languages by index; 3 and 4 hold 0, which no stored choice
// matches (a lookup with those indexes reads "Lang0000.ini").
inline constexpr std::array<std::uint16_t, 5> kSupportedLangIds = {0x0409, 0x0404, 0x0804, 0, 0};
inline constexpr std::uint16_t kFallbackLangId = 0x0409;
inline constexpr std::size_t kMaxTextChars = 259;
inline constexpr std::string_view kErrorText = "#Error";

// The language looked up in place of a regional one (0x0C04 -> 0x0804, the
// Spanish, French, English and German variants -> their main language, ...);
// any other id is returned unchanged.
std::uint16_t foldSystemLangId(std::uint16_t langId);

// The LANGID of a POSIX locale name ("zh_TW.UTF-8", "en_GB@euro", "de");
// 0x0409 for "C", "POSIX", empty and unknown names.
std::uint16_t langIdFromLocaleName(std::string_view locale);
// The system's language: on Windows its default LANGID, elsewhere the
// locale named by LC_ALL, LC_MESSAGES or LANG (the first one set).
std::uint16_t systemLangId();

// "Lang%04X.ini" of the language index (an index outside 0..4 counts as 0).
std::string languageFileName(int languageIndex);

class LanguageTexts
{
public:
    using SystemLanguage = std::function<std::uint16_t()>;

    // settings must outlive this object.
    LanguageTexts(std::filesystem::path moduleFolder, LanguageSettings& settings,
                  SystemLanguage systemLanguage = systemLangId);

    // The stored choice; with none stored, the folded system language when it
    // is supported, else 0x0409, stored as the choice. A stored id that does
    // not fit 16 bits is no language: 0x0409 is used, the stored value kept.
    std::uint16_t currentLangId();
    // Position of the current language in the supported list; 0 when it is
    // not supported.
    int currentIndex();
    // The user's choice of one of the three languages (index 0..2), stored
    // as "dwLanguageId". False when the index names no language or the choice
    // cannot be stored; a choice that cannot be stored holds for this run.
    bool chooseLanguage(int languageIndex);

    std::string text(std::string_view key) { return text(TextSection::Text, key); }
    std::string text(TextSection section, std::string_view key);
    std::string text(TextSection section, std::string_view key, int languageIndex);

    std::filesystem::path languageFilePath(int languageIndex) const;

private:
    struct CachedFile
    {
        std::filesystem::file_time_type modified;
        std::uintmax_t size = 0;
        CIniFile ini;
    };

    // The parsed file, re-read whenever it changed on disk; nullptr when it
    // cannot be read.
    const CIniFile* languageFile(int languageIndex);

    std::filesystem::path m_moduleFolder;
    LanguageSettings& m_settings;
    SystemLanguage m_systemLanguage;
    std::mutex m_mutex;
    std::map<int, CachedFile> m_files;
    // A chosen language the settings would not take.
    std::optional<std::uint16_t> m_unstoredChoice;
};

} // namespace tesmarin::presentation
