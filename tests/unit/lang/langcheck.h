#pragma once

// Helpers of the language file tests: the key manifest (assets/lang/keys.txt),
// UTF-8 and printf-format checks, and a scanner that finds the text lookups
// in program sources.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesmarin::langcheck {

enum class TextUse
{
    Plain,
    FormatInt,
    FormatString,
    SameInEveryLanguage,
    Caption
};

struct ManifestEntry
{
    std::string section; // "TEXT", "LIGHT" or "MODE"
    std::string key;
    TextUse use = TextUse::Plain;
    int line = 0;
};

struct Manifest
{
    std::vector<ManifestEntry> entries;
    std::vector<std::string> errors; // malformed or repeated lines

    // Case-insensitive, as the language files are read.
    const ManifestEntry* find(std::string_view section, std::string_view key) const;
};

// The language files' sources (assets/lang).
std::filesystem::path languageSources();

Manifest parseManifest(std::string_view text);
std::optional<std::string> readFile(const std::filesystem::path& path);

bool equalsIgnoringCase(std::string_view a, std::string_view b);
bool isValidUtf8(std::string_view bytes);

// The printf conversions of a format text ("%d", "%-5s", ...), "%%" left out;
// a lone '%' at the end counts as a conversion "%".
std::vector<std::string> formatConversions(std::string_view text);

// Columns the text takes on screen: two for East Asian wide characters, one
// for the others. The text must be valid UTF-8.
std::size_t displayColumns(std::string_view utf8);

struct TextLookup
{
    std::string section; // "TEXT", "LIGHT" or "MODE"
    std::string key;
    int line = 0;
};

// Every text("KEY") and text(TextSection::X, "KEY") of the code, comments
// and the contents of character and raw string literals ignored.
std::vector<TextLookup> findTextLookups(std::string_view code);

// Every ordinary string literal of the code holding a key name of the key
// catalogue ("IDS_KEYBOARD_..." or a media name "MEDIA_..._<n>"); those are
// looked up through the catalogue's table, not through a literal text() call.
std::vector<TextLookup> findCatalogueKeys(std::string_view code);

} // namespace tesmarin::langcheck
