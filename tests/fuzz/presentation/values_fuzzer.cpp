// Any bytes as a language file and as a skin, read the way the program reads
// them: language texts through LanguageTexts from the file in a module
// folder (each text what the INI reader reads from the same bytes, at most
// 259 characters, "#Error" for a missing key), skin rectangles, corners,
// pictures and links (at most 259 characters).

#include "presentation/languagetexts.h"
#include "presentation/skinvalues.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>

using namespace tesmarin::presentation;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

std::size_t codePoints(std::string_view text)
{
    std::size_t count = 0;
    for (const char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

class English final : public LanguageSettings
{
public:
    std::optional<std::uint32_t> languageId() override { return 0x0409; }
    bool setLanguageId(std::uint32_t) override { return true; }
};

// The module folder of this process, made once, which holds the language
// file of the input being read: on tmpfs where there is one, as writing and
// reading a file per input is most of what this target does. It is removed at
// exit; a run that libFuzzer ends without exit handlers (a finding, an
// interrupt) leaves it behind.
class ModuleFolder
{
public:
    ModuleFolder() : m_path(baseFolder() / ("tesmarin-values-fuzz-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(m_path);
    }
    ~ModuleFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ModuleFolder(const ModuleFolder&) = delete;
    ModuleFolder& operator=(const ModuleFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    static std::filesystem::path baseFolder()
    {
        std::error_code ec;
        if (std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0)
            return "/dev/shm";
        return std::filesystem::temp_directory_path();
    }

    std::filesystem::path m_path;
};

void readLanguage(const std::uint8_t* data, std::size_t size, const CIniFile& ini)
{
    static const ModuleFolder folder;
    const std::filesystem::path file = folder.path() / languageFileName(0);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        check(out.good());
    }
    // A new reader per input: none has seen the file before, so none can
    // answer from what an earlier input held.
    English settings;
    LanguageTexts texts(folder.path(), settings, [] { return std::uint16_t(0x0409); });
    check(texts.text(TextSection::Text, "NO SUCH KEY =") == kErrorText);
    std::size_t lookups = 0;
    for (const TextSection section : {TextSection::Text, TextSection::Light, TextSection::Mode}) {
        for (const std::string& key : ini.keys(sectionName(section))) {
            if (++lookups > 200)
                return;
            const std::string text = texts.text(section, key);
            check(codePoints(text) <= kMaxTextChars);
            check(text == ini.value(sectionName(section), key, kErrorText, kMaxTextChars));
        }
    }
}

void readSkin(const CIniFile& skin)
{
    std::size_t lookups = 0;
    for (const std::string_view section : {kSectionButtonInfo, kSectionButtonInfo2}) {
        for (const std::string& key : skin.keys(section)) {
            if (++lookups > 200)
                return;
            const std::optional<SkinRect> parsed = parseSkinRect(skin.value(section, key));
            const SkinRect rect = skinRect(skin, key, section);
            check(!parsed || *parsed == rect);
            const SkinCorner corner = skinCorner(skin, key, section);
            check(corner.x == rect.x && corner.y == rect.y);
        }
    }
    const ScreenPictures pictures = screenPictures(skin);
    check(pictures.shape == pictures.background || skin.contains(kSectionScreen, kScreenMask));
    const std::filesystem::path folder = "skin";
    for (const std::string& name : {pictures.background, pictures.shape})
        skinPicturePath(folder, name);
    for (const std::string_view key : {kScreenLink, kScreenFacebookLink, kScreenTwitterLink})
        check(codePoints(screenLink(skin, key, "https://example.invalid/")) <= kMaxLinkChars);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CIniFile ini;
    ini.loadFromBytes(std::as_bytes(std::span(data, size)));
    readLanguage(data, size, ini);
    readSkin(ini);
    return 0;
}
