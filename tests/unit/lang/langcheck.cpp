/*
 * Parses the key manifest and supplies the byte-level and source-scanning checks the language file
 * tests rely on. parseManifest turns keys.txt into entries and, rather than stopping, records one
 * message per bad line; Manifest::find matches entries without regard to case. isValidUtf8,
 * formatConversions and displayColumns work directly on UTF-8 bytes. Both source scanners first
 * run withoutCommentsAndRawStrings, which keeps the code's length and newlines, so a regex match
 * offset in the cleaned text gives the line in the original code.
 */
#include "langcheck.h"

#include "buildpaths.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

namespace tesmarin::langcheck {

namespace {

// Splits on any whitespace, as >> does, so runs of spaces or tabs and a trailing '\r' from a CRLF
// line all vanish.
std::vector<std::string> splitWords(std::string_view line)
{
    std::vector<std::string> words;
    std::istringstream in{std::string(line)};
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// Maps the optional third manifest word; tags are case-sensitive, and anything else gives nullopt,
// which parseManifest reports as an unknown tag.
std::optional<TextUse> useOfTag(std::string_view tag)
{
    if (tag == "%d")
        return TextUse::FormatInt;
    if (tag == "%s")
        return TextUse::FormatString;
    if (tag == "same")
        return TextUse::SameInEveryLanguage;
    if (tag == "caption")
        return TextUse::Caption;
    return std::nullopt;
}

bool isIdentifierChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// R"delim(...)delim", also with the prefixes L, u, U and u8.
bool startsRawString(std::string_view code, std::size_t i)
{
    // i must point at the R; a prefix right before it moves the start back, so in u8R"(x)" the
    // start lands on the u.
    if (code.substr(i, 2) != "R\"")
        return false;
    std::size_t start = i;
    for (std::string_view prefix : {"u8", "L", "u", "U"}) {
        if (i >= prefix.size() && code.substr(i - prefix.size(), prefix.size()) == prefix) {
            start = i - prefix.size();
            break;
        }
    }
    // The character before the literal must not continue an identifier, so in fooR"(x)" the R
    // belongs to a name and the quote is then read as an ordinary string.
    return start == 0 || !isIdentifierChar(code[start - 1]);
}

int lineAt(std::string_view code, std::size_t offset)
{
    return 1 + static_cast<int>(
                   std::count(code.begin(), code.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// The code with comments blanked, character literals and raw strings emptied
// (newlines kept, so offsets still give the right line), ordinary string
// literals kept as they are.
std::string withoutCommentsAndRawStrings(std::string_view code)
{
    // Every branch emits exactly one character per character consumed, so out is as long as code
    // and offsets carry over unchanged.
    std::string out;
    out.reserve(code.size());
    std::size_t i = 0;
    // Also stops at the end of the code, so passing npos (a line comment with no newline after it)
    // blanks to the end.
    auto blankUntil = [&](std::size_t end) {
        for (; i < end && i < code.size(); ++i)
            out += code[i] == '\n' ? '\n' : ' ';
    };
    while (i < code.size()) {
        const char c = code[i];
        const char next = i + 1 < code.size() ? code[i + 1] : '\0';
        if (c == '/' && next == '/') {
            // The newline itself is not blanked here; the next pass copies it as an ordinary
            // character.
            blankUntil(code.find('\n', i));
        } else if (c == '/' && next == '*') {
            const std::size_t end = code.find("*/", i + 2);
            blankUntil(end == std::string_view::npos ? code.size() : end + 2);
        } else if (startsRawString(code, i)) {
            // The delimiter lies between R" and '('; with no '(' the rest of the code is blanked.
            const std::size_t open = code.find('(', i + 2);
            if (open == std::string_view::npos) {
                blankUntil(code.size());
                continue;
            }
            // For R"raw(...)raw" the closing sequence is )raw".
            const std::string close = ")" + std::string(code.substr(i + 2, open - i - 2)) + "\"";
            const std::size_t end = code.find(close, open);
            // The two characters R" become "", an empty ordinary literal, so the scanners see a
            // string there but none of its content; the rest is blanked through the closing
            // sequence, or to the end if it is missing.
            out += "\"\"";
            i += 2;
            blankUntil(end == std::string_view::npos ? code.size() : end + close.size());
        } else if (c == '"' ||
                   (c == '\'' && (i == 0 || !std::isdigit(static_cast<unsigned char>(code[i - 1]))))) {
            // A quote after a digit is a digit separator (1'000), not a character literal.
            std::size_t j = i + 1;
            // Stops at the matching quote or at a line end, so an unclosed literal runs no further
            // than its line; a backslash skips the escaped character, so \" does not end the
            // string.
            while (j < code.size() && code[j] != c && code[j] != '\n')
                j += code[j] == '\\' ? 2 : 1;
            // Includes the closing quote, or the newline where the scan stopped; min keeps end
            // inside the code when an escape at the very end stepped past it.
            const std::size_t end = std::min(j + 1, code.size());
            if (c == '"') {
                out.append(code.substr(i, end - i));
                i = end;
            } else {
                // Character literals are blanked so that a '"' cannot open a string for the later
                // regex scans.
                blankUntil(end);
            }
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

} // namespace

// A linear search; the returned pointer points into entries and stays valid only while entries is
// not changed.
const ManifestEntry* Manifest::find(std::string_view section, std::string_view key) const
{
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const ManifestEntry& e) {
        return equalsIgnoringCase(e.section, section) && equalsIgnoringCase(e.key, key);
    });
    return it == entries.end() ? nullptr : &*it;
}

std::filesystem::path languageSources()
{
    return std::filesystem::path(test::build::sourceFolder()) / "assets" / "lang";
}

Manifest parseManifest(std::string_view text)
{
    Manifest manifest;
    std::istringstream in{std::string(text)};
    int lineNo = 0;
    // lineNo counts every line, blank and comment lines included, so messages carry the file's own
    // line numbers.
    for (std::string line; std::getline(in, line);) {
        ++lineNo;
        const std::vector<std::string> words = splitWords(line);
        // A '#' counts only at the start of the first word; a '#' later on the line is just part
        // of a word.
        if (words.empty() || words[0].starts_with('#'))
            continue;
        const std::string where = "keys.txt:" + std::to_string(lineNo) + ": ";
        if (words.size() < 2 || words.size() > 3) {
            manifest.errors.push_back(where + "expected SECTION KEY [TAG]");
            continue;
        }
        // Section names must be written in capitals here, although find compares them without
        // regard to case.
        if (words[0] != "TEXT" && words[0] != "LIGHT" && words[0] != "MODE") {
            manifest.errors.push_back(where + "unknown section " + words[0]);
            continue;
        }
        ManifestEntry entry{words[0], words[1], TextUse::Plain, lineNo};
        if (words.size() == 3) {
            const std::optional<TextUse> use = useOfTag(words[2]);
            if (!use) {
                manifest.errors.push_back(where + "unknown tag " + words[2]);
                continue;
            }
            entry.use = *use;
        }
        // Repeats are found case-insensitively, so TEXT Foo after TEXT FOO is reported and the
        // first entry is kept.
        if (manifest.find(entry.section, entry.key)) {
            manifest.errors.push_back(where + "repeats " + entry.section + " " + entry.key);
            continue;
        }
        manifest.entries.push_back(std::move(entry));
    }
    return manifest;
}

std::optional<std::string> readFile(const std::filesystem::path& path)
{
    // Binary mode passes '\r' and a byte order mark through unchanged; nullopt comes only when the
    // file cannot be opened, while an empty file gives an empty string.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // The four-iterator std::equal is false at once when the lengths differ.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

bool isValidUtf8(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        std::uint32_t cp = 0;
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        // Continuation bytes as lead, 0xC0 and 0xC1 (which only start overlong two-byte forms) and
        // 0xF5 upwards all fall to the final else.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
            cp = b0 & 0x1Fu;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            cp = b0 & 0x0Fu;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            cp = b0 & 0x07u;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is invalid.
        if (i + length > bytes.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + k]);
            if ((b & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (b & 0x3Fu);
        }
        // Overlong three- and four-byte forms are caught after decoding, as E0 80 80 decodes to 0,
        // below 0x800; F4 90 80 80 decodes to 0x110000 and surrogates D800 to DFFF are rejected as
        // well.
        const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
        if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

std::vector<std::string> formatConversions(std::string_view text)
{
    // Follows printf's syntax: flags, width, precision, length modifier, conversion letter. Since
    // a space is a flag, "50% off" yields the conversion "% o".
    static const std::regex conversion(
        R"(%[-+ #0]*[0-9]*(\.[0-9]*)?(hh|h|ll|l|j|z|t|L)?[diouxXeEfFgGaAcspn%])");
    std::vector<std::string> found;
    std::size_t i = 0;
    while ((i = text.find('%', i)) != std::string_view::npos) {
        std::match_results<std::string_view::const_iterator> m;
        const auto from = text.begin() + static_cast<std::ptrdiff_t>(i);
        // match_continuous anchors the match at this '%'; a '%' that starts no conversion is
        // reported alone, as at the end of "100%".
        if (!std::regex_search(from, text.end(), m, conversion, std::regex_constants::match_continuous)) {
            found.emplace_back(text.substr(i, 1));
            ++i;
            continue;
        }
        // "%%" takes no argument and is left out; stepping past both characters keeps its second
        // '%' from starting a conversion, so "%%d" yields nothing.
        if (m.str() != "%%")
            found.push_back(m.str());
        i += static_cast<std::size_t>(m.length());
    }
    return found;
}

std::size_t displayColumns(std::string_view utf8)
{
    std::size_t columns = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b0 = static_cast<unsigned char>(utf8[i]);
        // The length is read from the lead byte alone, unchecked, which is why the text must be
        // valid UTF-8.
        const std::size_t length = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
        // 0x7F >> length keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four.
        std::uint32_t cp = length == 1 ? b0 : b0 & (0x7Fu >> length);
        // The bound keeps a sequence cut short at the end from reading past the text.
        for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
        // CJK radicals up to Hangul syllables, compatibility ideographs and
        // full-width forms.
        const bool wide = (cp >= 0x2E80 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                          (cp >= 0xFF00 && cp <= 0xFF60) || (cp >= 0xFFE0 && cp <= 0xFFE6) || cp >= 0x20000;
        // U+5B8F, three bytes, counts two columns, so "A" followed by it takes three.
        columns += wide ? 2 : 1;
        i += length;
    }
    return columns;
}

std::vector<TextLookup> findTextLookups(std::string_view code)
{
    // \btext does not match inside setText, context or plaintext, and \s* crosses newlines, so
    // arguments split over lines are still found. Only a literal key is matched, its escapes kept
    // as written.
    static const std::regex lookup(
        R"re(\btext\s*\(\s*(?:(?:\w+::)*TextSection::(Text|Light|Mode)\s*,\s*)?"((?:[^"\\\n]|\\.)*)")re");
    const std::string clean = withoutCommentsAndRawStrings(code);
    std::vector<TextLookup> found;
    for (auto it = std::sregex_iterator(clean.begin(), clean.end(), lookup); it != std::sregex_iterator();
         ++it) {
        const std::smatch& m = *it;
        // With no section given the lookup is in TEXT; a matched section is uppercased to the
        // manifest's spelling.
        std::string section = m[1].matched ? m[1].str() : std::string("Text");
        std::transform(section.begin(), section.end(), section.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
        // position(0) is where text begins, so a call spanning lines reports its first line.
        found.push_back({section, m[2].str(), lineAt(clean, static_cast<std::size_t>(m.position(0)))});
    }
    return found;
}

std::vector<TextLookup> findCatalogueKeys(std::string_view code)
{
    // Raw strings were turned into "" by the cleaner, so they reach this scan with empty content,
    // which no key pattern matches.
    static const std::regex literal(R"re("((?:[^"\\\n]|\\.)*)")re");
    static const std::regex catalogueKey(R"(IDS_KEYBOARD_\w+|MEDIA_\w+_[0-9]+)");
    const std::string clean = withoutCommentsAndRawStrings(code);
    std::vector<TextLookup> found;
    for (auto it = std::sregex_iterator(clean.begin(), clean.end(), literal); it != std::sregex_iterator();
         ++it) {
        const std::string value = (*it)[1].str();
        // regex_match needs the whole literal to fit: "IDS_KEYBOARD_" lacks a name after the
        // underscore and "MEDIA_EDIT_TISHI" lacks trailing digits. Every hit is filed under TEXT.
        if (std::regex_match(value, catalogueKey))
            found.push_back({"TEXT", value, lineAt(clean, static_cast<std::size_t>(it->position(0)))});
    }
    return found;
}

} // namespace tesmarin::langcheck
