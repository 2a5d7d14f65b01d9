#pragma once

// Reader and writer of the program's INI files (skins, language files, the
// lighting option file) with the grammar of the Windows private-profile
// functions, so files written for or by the Windows program read the same:
//   - a line "[name]" opens a section; "key=value" lines belong to the last
//     section opened; lines whose first non-blank character is ';' are
//     comments; blanks around names and values are ignored;
//   - sections and keys are matched without regard to (ASCII) case;
//   - the first section of a name is the only one read, and within it the
//     first line of a key wins;
//   - a value wrapped in a matching pair of double or single quotes is read
//     without them; a ';' after a value is part of the value.
// Files are UTF-16 LE or BE with a byte order mark, or UTF-8 with or without
// one; text is handed out as UTF-8, and a file is written back in the
// encoding it was read in. Comments, blank lines, unknown lines and the line
// ending style survive a write-back.
//
// Not thread-safe; one object per thread, or guard it.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tesmarin::presentation {

class CIniFile
{
public:
    enum class Encoding
    {
        Utf8,
        Utf8Bom,
        Utf16LE,
        Utf16BE
    };

    // Longest value the skin readers take; language texts use a shorter limit.
    static constexpr std::size_t kMaxValueChars = 2047;

    // Replaces the contents with the file's; false (and empty contents, UTF-8)
    // when it cannot be read.
    bool load(const std::filesystem::path& path);
    // Replaces the contents with these bytes; never fails (bad sequences are
    // read as U+FFFD).
    bool loadFromBytes(std::span<const std::byte> bytes);
    Encoding encoding() const { return m_encoding; }

    // The value as UTF-8, or defaultValue when the section or key is missing;
    // either is cut to maxChars characters (code points). A key present with
    // an empty value gives an empty string, not the default.
    std::string value(std::string_view section, std::string_view key, std::string_view defaultValue = {},
                      std::size_t maxChars = kMaxValueChars) const;
    bool contains(std::string_view section, std::string_view key) const;
    // Section names in file order, each name once (spelled as first seen).
    std::vector<std::string> sections() const;
    // Keys of the section in file order, each once.
    std::vector<std::string> keys(std::string_view section) const;

    // Replaces the value of the key's first line, or adds the key at the end
    // of the section, or adds the section at the end of the file. Line breaks
    // in the value become spaces (they would start new lines). Names that
    // cannot be written as such (empty, a key holding '=' or starting with
    // '[' or ';', a section holding ']', line breaks) leave the file unchanged.
    void setValue(std::string_view section, std::string_view key, std::string_view value);

    // Writes the contents in encoding() (a file never read is UTF-8 without a
    // byte order mark) with model::writeFileAtomically: the old file is kept
    // whole when the save fails or is killed, a link is written through, and
    // a target that is not a regular file is refused.
    bool save(const std::filesystem::path& path) const;

    // The file contents as save() would write them.
    std::vector<std::byte> toBytes() const;

private:
    enum class LineKind
    {
        Other,
        Section,
        Key
    };
    struct Line
    {
        LineKind kind = LineKind::Other;
        std::string text;  // the whole line, untrimmed, UTF-8
        std::string name;  // section name or key, trimmed
        std::string value; // trimmed, quotes removed (keys only)
    };

    static Line parseLine(std::string text);
    // Index of the first section line of that name, or npos.
    std::size_t findSection(std::string_view section) const;
    // Index of the key's first line in the section starting at sectionLine, or npos.
    std::size_t findKey(std::size_t sectionLine, std::string_view key) const;

    std::vector<Line> m_lines;
    Encoding m_encoding = Encoding::Utf8;
    std::string m_lineEnd = "\r\n";
    bool m_finalLineEnd = true;
};

} // namespace tesmarin::presentation
