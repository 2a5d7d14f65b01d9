/*
 * Builds indented JSON text by hand and converts UTF-16 text to UTF-8 for it. toUtf8 turns each
 * code unit or surrogate pair into UTF-8 bytes through appendUtf8, and jsonQuoted escapes a UTF-8
 * string byte by byte. JsonWriter appends each value to m_text. Before each value, beforeValue
 * picks the comma, line break and indentation from m_counts, a stack holding how many values each
 * open object or array has so far. m_afterKey keeps a value on its key's line. Calls must nest,
 * since close reads and pops the top count that the matching open pushed.
 */
#include "jsonwriter.h"

#include <cstdio>

namespace tesmarin::cli {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Encodes one code point in 1 to 4 bytes chosen by its range; e.g. U+00E9 is below 0x800, so it
// gives 0xC0|(0xE9>>6) = 0xC3 and 0x80|(0xE9&0x3F) = 0xA9.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

bool isHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool isLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

} // namespace

std::string toUtf8(std::u16string_view text)
{
    std::string out;
    // Reserves one byte per code unit, the ASCII case; longer output grows the string as needed.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // A high surrogate followed by a low one is one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600, and both units are consumed.
        if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            appendUtf8(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}

std::string jsonQuoted(std::string_view utf8)
{
    std::string out = "\"";
    // Works on bytes, so multi-byte UTF-8 sequences pass through unchanged; only ASCII bytes can
    // match an escape.
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04X", c);
                out += escaped;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
    return out;
}

void JsonWriter::beforeValue()
{
    // The value after a key stays on the key's line, after the ": " that key() wrote, and adds no
    // separator or count of its own.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    // A top-level value has nothing to be separated from.
    if (m_counts.empty())
        return;
    // The post-increment counts this value, and a comma goes in only when the container already
    // had one. Indentation is two spaces per open level, e.g. four for a member of an object
    // inside an array.
    if (m_counts.back()++ > 0)
        m_text += ',';
    m_text += '\n';
    m_text.append(2 * m_counts.size(), ' ');
}

JsonWriter& JsonWriter::open(char bracket)
{
    beforeValue();
    m_text += bracket;
    m_counts.push_back(0);
    return *this;
}

JsonWriter& JsonWriter::close(char bracket)
{
    // An empty container closes right after its bracket as {} or []; otherwise the closing bracket
    // goes on a new line, indented to the container's own level after the pop.
    const bool empty = m_counts.back() == 0;
    m_counts.pop_back();
    if (!empty) {
        m_text += '\n';
        m_text.append(2 * m_counts.size(), ' ');
    }
    m_text += bracket;
    // Closing the outermost value ends the document with a line break.
    if (m_counts.empty())
        m_text += '\n';
    return *this;
}

JsonWriter& JsonWriter::beginObject()
{
    return open('{');
}

JsonWriter& JsonWriter::endObject()
{
    return close('}');
}

JsonWriter& JsonWriter::beginArray()
{
    return open('[');
}

JsonWriter& JsonWriter::endArray()
{
    return close(']');
}

JsonWriter& JsonWriter::key(std::string_view name)
{
    beforeValue();
    m_text += jsonQuoted(name);
    m_text += ": ";
    // The key, not its value, goes through beforeValue, so the member's count and comma come from
    // the key; the flag then stops the value from counting a second time.
    m_afterKey = true;
    return *this;
}

JsonWriter& JsonWriter::number(std::int64_t value)
{
    beforeValue();
    m_text += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::string(std::string_view utf8)
{
    beforeValue();
    m_text += jsonQuoted(utf8);
    return *this;
}

JsonWriter& JsonWriter::string(std::u16string_view text)
{
    return string(toUtf8(text));
}

JsonWriter& JsonWriter::null()
{
    beforeValue();
    m_text += "null";
    return *this;
}

} // namespace tesmarin::cli
