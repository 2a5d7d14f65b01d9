/*
 * Keeps an INI file as its list of lines, each parsed as a section header, a key or other text,
 * with the line's text kept so that a save writes untouched lines, comments, the line-break style
 * and the encoding back as they were read. load reads the bytes; loadFromBytes detects a
 * byte-order mark, converts to UTF-8 and splits the lines. value, contains, sections and keys look
 * up names case-insensitively in ASCII, with the first matching section winning. setValue edits or
 * inserts lines, and toBytes and save write them in the encoding first read.
 */
#include "presentation/inifile.h"

#include "model/atomicfile.h"
#include "presentation/textcodec.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <fstream>
#include <iterator>
#include <set>
#include <span>
#include <system_error>

namespace tesmarin::presentation {

namespace {

constexpr std::size_t npos = std::string::npos;

// The byte-order marks that loadFromBytes tests for and that toBytes writes back in front of the
// text.
constexpr std::byte kUtf8Bom[] = {std::byte{0xEF}, std::byte{0xBB}, std::byte{0xBF}};
constexpr std::byte kUtf16LEBom[] = {std::byte{0xFF}, std::byte{0xFE}};
constexpr std::byte kUtf16BEBom[] = {std::byte{0xFE}, std::byte{0xFF}};

bool startsWith(std::span<const std::byte> bytes, std::span<const std::byte> prefix)
{
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

bool isBlank(char c)
{
    // Line breaks are not blanks, so a break at either end of a name survives trimming and
    // setValue's check for breaks still sees it.
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

char asciiLower(char c)
{
    // Folding is ASCII only: bytes of multibyte UTF-8 characters pass unchanged, so non-ASCII
    // letters must match case exactly.
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

// Names in the order first seen, each once whatever its case.
struct UniqueNames
{
    std::vector<std::string> inOrder;
    std::set<std::string> seen;

    void add(const std::string& name)
    {
        // The folded copy is the set key while the first spelling seen is the one returned: adding
        // "Main" and then "MAIN" keeps only "Main".
        std::string folded = name;
        std::transform(folded.begin(), folded.end(), folded.begin(), asciiLower);
        if (seen.insert(std::move(folded)).second)
            inOrder.push_back(name);
    }
};

bool hasLineBreak(std::string_view s)
{
    return s.find_first_of("\r\n") != npos;
}

// The private-profile reader hands out "text" and 'text' without the quotes.
std::string_view stripQuotes(std::string_view value)
{
    // Only a matching pair is stripped: "abc" gives abc, but "abc' and a lone quote stay as they
    // are.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

std::string cutToChars(std::string_view utf8, std::size_t maxChars)
{
    // Counts characters by skipping continuation bytes, so a cut never splits one: with maxChars
    // 2, "aéb" is cut just before b, keeping 3 bytes.
    std::size_t chars = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80)
            continue; // continuation byte
        if (chars == maxChars)
            return std::string(utf8.substr(0, i));
        ++chars;
    }
    return std::string(utf8);
}

} // namespace

CIniFile::Line CIniFile::parseLine(std::string text)
{
    Line line;
    const std::string_view t = trim(text);
    if (!t.empty() && t.front() == '[') {
        // The last ']' ends the name, so "[a]b]" names section "a]b"; a line starting with '[' and
        // having no ']' is neither a section nor a key.
        const std::size_t close = t.rfind(']');
        if (close != npos) {
            line.kind = LineKind::Section;
            line.name = std::string(trim(t.substr(1, close - 1)));
        }
    } else if (!t.empty() && t.front() != ';') {
        // A line starting with ';' is a comment and is never read as a key.
        const std::size_t eq = t.find('=');
        // A key needs a non-empty name before the first '='; the value is everything after it, so
        // "a=b=c" gives key a and value "b=c".
        if (eq != npos && !trim(t.substr(0, eq)).empty()) {
            line.kind = LineKind::Key;
            line.name = std::string(trim(t.substr(0, eq)));
            line.value = std::string(stripQuotes(trim(t.substr(eq + 1))));
        }
    }
    // The raw text is kept so an untouched line is written back as it was read.
    line.text = std::move(text);
    return line;
}

bool CIniFile::load(const std::filesystem::path& path)
{
    std::vector<char> data;
    bool readable = false;
    try {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            // A stream that opens but breaks while reading counts as unreadable, as does one that
            // cannot be opened.
            readable = !in.bad();
        }
    } catch (const std::exception&) {
        // libstdc++ throws from the stream buffer when reading fails (a folder, an I/O error).
    }
    if (!readable) {
        // An unreadable file still clears the lines and resets the format, so the object reads as
        // empty instead of keeping an earlier file's content.
        loadFromBytes({});
        return false;
    }
    return loadFromBytes(std::as_bytes(std::span(data)));
}

bool CIniFile::loadFromBytes(std::span<const std::byte> bytes)
{
    std::string text;
    // The form found is kept in m_encoding so toBytes writes the file back the same way; the mark
    // itself is not part of the text.
    if (startsWith(bytes, kUtf16LEBom)) {
        m_encoding = Encoding::Utf16LE;
        text = utf16ToUtf8(bytes.subspan(2), ByteOrder::LittleEndian);
    } else if (startsWith(bytes, kUtf16BEBom)) {
        m_encoding = Encoding::Utf16BE;
        text = utf16ToUtf8(bytes.subspan(2), ByteOrder::BigEndian);
    } else if (startsWith(bytes, kUtf8Bom)) {
        m_encoding = Encoding::Utf8Bom;
        text = validUtf8(bytes.subspan(3));
    } else {
        m_encoding = Encoding::Utf8;
        text = validUtf8(bytes);
    }

    m_lines.clear();
    m_lineEnd.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t brk = text.find_first_of("\r\n", start);
        if (brk == npos) {
            m_lines.push_back(parseLine(text.substr(start)));
            break;
        }
        // A CR followed by an LF is one break, and a lone CR or LF is one too, so "a\r\nb\nc"
        // gives the three lines a, b and c.
        const std::size_t brkLen =
            (text[brk] == '\r' && brk + 1 < text.size() && text[brk + 1] == '\n') ? 2 : 1;
        // The first break found sets the break written after every line on save; a file with none
        // gets CRLF.
        if (m_lineEnd.empty())
            m_lineEnd = text.substr(brk, brkLen);
        m_lines.push_back(parseLine(text.substr(start, brk - start)));
        start = brk + brkLen;
    }
    if (m_lineEnd.empty())
        m_lineEnd = "\r\n";
    // Records whether the text ended with a break so toBytes adds one after the last line only
    // then; an empty text counts as ending with one.
    m_finalLineEnd = text.empty() || text.back() == '\n' || text.back() == '\r';
    return true;
}

std::size_t CIniFile::findSection(std::string_view section) const
{
    section = trim(section);
    // The first header with the name wins; the keys of a later header with the same name are never
    // found, since findKey stops at the next header.
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == LineKind::Section && equalsNoCase(m_lines[i].name, section))
            return i;
    }
    return npos;
}

std::size_t CIniFile::findKey(std::size_t sectionLine, std::string_view key) const
{
    key = trim(key);
    for (std::size_t i = sectionLine + 1; i < m_lines.size() && m_lines[i].kind != LineKind::Section; ++i) {
        if (m_lines[i].kind == LineKind::Key && equalsNoCase(m_lines[i].name, key))
            return i;
    }
    return npos;
}

std::string CIniFile::value(std::string_view section, std::string_view key, std::string_view defaultValue,
                            std::size_t maxChars) const
{
    const std::size_t s = findSection(section);
    const std::size_t k = s == npos ? npos : findKey(s, key);
    // A missing section or key gives defaultValue, which is cut to maxChars just like a stored
    // value.
    return cutToChars(k == npos ? defaultValue : std::string_view(m_lines[k].value), maxChars);
}

bool CIniFile::contains(std::string_view section, std::string_view key) const
{
    const std::size_t s = findSection(section);
    return s != npos && findKey(s, key) != npos;
}

std::vector<std::string> CIniFile::sections() const
{
    UniqueNames names;
    for (const Line& line : m_lines) {
        if (line.kind == LineKind::Section)
            names.add(line.name);
    }
    return std::move(names.inOrder);
}

std::vector<std::string> CIniFile::keys(std::string_view section) const
{
    UniqueNames names;
    const std::size_t s = findSection(section);
    // With s equal to npos, s + 1 wraps to 0, but the s != npos test ends the loop before any line
    // is read.
    for (std::size_t i = s + 1; s != npos && i < m_lines.size() && m_lines[i].kind != LineKind::Section;
         ++i) {
        if (m_lines[i].kind == LineKind::Key)
            names.add(m_lines[i].name);
    }
    return std::move(names.inOrder);
}

void CIniFile::setValue(std::string_view section, std::string_view key, std::string_view value)
{
    const std::string sectionName = validUtf8(std::as_bytes(std::span(trim(section))));
    const std::string keyName = validUtf8(std::as_bytes(std::span(trim(key))));
    // Names are refused, leaving the file unchanged, when they are empty after trimming, hold a
    // line break, or would not read back as the same name: ']' in a section, '=' in a key, or a
    // key starting with '[' or ';'.
    if (sectionName.empty() || keyName.empty() || hasLineBreak(sectionName) || hasLineBreak(keyName) ||
        sectionName.find(']') != npos || keyName.find('=') != npos || keyName.front() == '[' ||
        keyName.front() == ';')
        return;
    std::string text = validUtf8(std::as_bytes(std::span(value)));
    // Line breaks in the value become spaces so it stays on one line: "a\nb" is stored as "a b".
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');

    const std::size_t s = findSection(sectionName);
    if (s == npos) {
        // A new section goes at the end, after a blank line unless the last line is already blank.
        if (!m_lines.empty() && !trim(m_lines.back().text).empty())
            m_lines.push_back(parseLine({}));
        m_lines.push_back(parseLine("[" + sectionName + "]"));
        m_lines.push_back(parseLine(keyName + "=" + text));
        // The saved file now ends with a line break even when the file read had none.
        m_finalLineEnd = true;
        return;
    }
    const std::size_t k = findKey(s, keyName);
    if (k != npos) {
        // The key keeps its stored spelling while the line is rebuilt, so quotes and spacing of
        // the old line are dropped.
        m_lines[k] = parseLine(m_lines[k].name + "=" + text);
        return;
    }
    std::size_t insertAt = s + 1;
    // The new key goes right after the section's last key, so blank lines and comments below it
    // stay below; a section with no keys gets it right after its header.
    for (std::size_t i = s + 1; i < m_lines.size() && m_lines[i].kind != LineKind::Section; ++i) {
        if (m_lines[i].kind == LineKind::Key)
            insertAt = i + 1;
    }
    // The new key becomes the file's last line, so the saved file ends with a break.
    if (insertAt == m_lines.size())
        m_finalLineEnd = true;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insertAt), parseLine(keyName + "=" + text));
}

std::vector<std::byte> CIniFile::toBytes() const
{
    std::string text;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        text += m_lines[i].text;
        // Every line but the last is followed by the remembered break; the last only when the file
        // read ended with one.
        if (i + 1 < m_lines.size() || m_finalLineEnd)
            text += m_lineEnd;
    }

    std::vector<std::byte> bytes;
    // The text is encoded again in the form the file was read in, its byte-order mark first where
    // it had one.
    switch (m_encoding) {
    case Encoding::Utf16LE:
        bytes.assign(std::begin(kUtf16LEBom), std::end(kUtf16LEBom));
        appendUtf16(bytes, text, ByteOrder::LittleEndian);
        break;
    case Encoding::Utf16BE:
        bytes.assign(std::begin(kUtf16BEBom), std::end(kUtf16BEBom));
        appendUtf16(bytes, text, ByteOrder::BigEndian);
        break;
    case Encoding::Utf8Bom:
    case Encoding::Utf8:
        if (m_encoding == Encoding::Utf8Bom)
            bytes.assign(std::begin(kUtf8Bom), std::end(kUtf8Bom));
        bytes.reserve(bytes.size() + text.size());
        for (const char c : text)
            bytes.push_back(static_cast<std::byte>(c));
        break;
    }
    return bytes;
}

bool CIniFile::save(const std::filesystem::path& path) const
{
    const std::vector<std::byte> bytes = toBytes();
    return model::writeFileAtomically(
        path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

} // namespace tesmarin::presentation
