/*
 * Reads JSON text into a JsonValue tree and writes such a tree back as indented text. The Parser
 * walks the input once, keeping a position and a line counter. Each parse method consumes one
 * construct at the current position and returns false after fail() has stored a message, so an
 * error unwinds straight up to run(). run() checks the size limit first, allows only whitespace
 * after the single top-level value, and on failure returns null with the message prefixed by its
 * line. writeValue recurses over the tree, indenting two spaces per level.
 */
#include "emulator/json.h"

#include <charconv>
#include <cmath>

namespace tesmarin::emulator {

const JsonValue* JsonValue::find(std::string_view key) const
{
    if (!isObject())
        return nullptr;
    // The loop does not stop at a match, so when the parser kept two members with one name, the
    // later one in file order is returned.
    const JsonValue* found = nullptr;
    for (const auto& [name, value] : toObject()) {
        if (name == key)
            found = &value;
    }
    return found;
}

namespace {

class Parser
{
public:
    Parser(std::string_view text, const JsonLimits& limits) : m_text(text), m_limits(limits) {}

    JsonParseResult run()
    {
        JsonParseResult result;
        // Checked before anything is parsed, and reported without a line prefix since no position
        // is involved.
        if (m_text.size() > m_limits.maxInput) {
            result.error = "the file is larger than " + std::to_string(m_limits.maxInput) + " bytes";
            return result;
        }
        bool ok = parseValue(result.value, 0);
        if (ok) {
            skipSpace();
            // Only whitespace may follow the value: "1 2" parses the 1 and then fails here.
            ok = atEnd() || fail("unexpected text after the value");
        }
        if (!ok) {
            result.error = "line " + std::to_string(m_line) + ": " + m_error;
            // A failed parse returns null, not whatever partial tree was built.
            result.value = JsonValue();
            return result;
        }
        result.ok = true;
        return result;
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    char peek() const { return atEnd() ? '\0' : m_text[m_pos]; }

    // Keeps only the first message, the one raised nearest the fault; returning false lets callers
    // write return fail(...).
    bool fail(std::string message)
    {
        if (m_error.empty())
            m_error = std::move(message);
        return false;
    }

    // Counts line feeds only, so a CRLF file numbers its lines the same as an LF one; a raw line
    // feed inside a string is rejected, so every counted line lies between tokens.
    void skipSpace()
    {
        while (!atEnd()) {
            const char c = m_text[m_pos];
            if (c == '\n')
                ++m_line;
            else if (c != ' ' && c != '\t' && c != '\r')
                return;
            ++m_pos;
        }
    }

    bool expect(char c)
    {
        skipSpace();
        if (peek() != c)
            return fail(std::string("expected '") + c + "'");
        ++m_pos;
        return true;
    }

    bool literal(std::string_view word)
    {
        // substr clamps at the end of the text, so a cut-off word such as "tru" at the very end
        // compares unequal and fails.
        if (m_text.substr(m_pos, word.size()) != word)
            return fail("unknown word");
        m_pos += word.size();
        return true;
    }

    bool parseValue(JsonValue& out, int depth)
    {
        skipSpace();
        // The top value has depth 0 and each array or object adds one for its contents; with
        // maxDepth 32 any value at depth 33 fails, scalars included, so at most 33 containers
        // nest.
        if (depth > m_limits.maxDepth)
            return fail("nested more than " + std::to_string(m_limits.maxDepth) + " levels deep");
        switch (peek()) {
        case '{':
            return parseObject(out, depth);
        case '[':
            return parseArray(out, depth);
        case '"': {
            std::string text;
            if (!parseString(text))
                return false;
            out = JsonValue(std::move(text));
            return true;
        }
        case 't':
            out = JsonValue(true);
            return literal("true");
        case 'f':
            out = JsonValue(false);
            return literal("false");
        case 'n':
            out = JsonValue();
            return literal("null");
        // peek() gives '\0' both at the end and for a NUL byte in the text; atEnd() tells the two
        // apart.
        case '\0':
            if (atEnd())
                return fail("unexpected end of the file");
            return fail("unexpected character");
        default:
            // Anything else is tried as a number, which reports an unexpected character unless it
            // starts with '-' or a digit; a trailing comma as in [1,] ends up here.
            return parseNumber(out);
        }
    }

    bool parseObject(JsonValue& out, int depth)
    {
        ++m_pos; // '{'
        JsonValue::Object members;
        skipSpace();
        if (peek() == '}') {
            ++m_pos;
            out = JsonValue(std::move(members));
            return true;
        }
        for (;;) {
            skipSpace();
            // After a comma a name must follow, so a trailing comma as in {"a":1,} fails here.
            if (peek() != '"')
                return fail("expected a member name");
            std::string name;
            if (!parseString(name) || !expect(':'))
                return false;
            JsonValue value;
            if (!parseValue(value, depth + 1))
                return false;
            // Repeated names are all kept in file order; find() picks the last.
            members.emplace_back(std::move(name), std::move(value));
            skipSpace();
            if (peek() == ',') {
                ++m_pos;
                continue;
            }
            if (!expect('}'))
                return false;
            out = JsonValue(std::move(members));
            return true;
        }
    }

    bool parseArray(JsonValue& out, int depth)
    {
        ++m_pos; // '['
        JsonValue::Array items;
        skipSpace();
        if (peek() == ']') {
            ++m_pos;
            out = JsonValue(std::move(items));
            return true;
        }
        for (;;) {
            JsonValue value;
            if (!parseValue(value, depth + 1))
                return false;
            items.push_back(std::move(value));
            skipSpace();
            if (peek() == ',') {
                ++m_pos;
                continue;
            }
            if (!expect(']'))
                return false;
            out = JsonValue(std::move(items));
            return true;
        }
    }

    // Encodes one code point as 1 to 4 UTF-8 bytes chosen by its range; for example U+00E9 gives
    // 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
    static void appendUtf8(std::string& out, std::uint32_t cp)
    {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }

    bool parseHex4(std::uint32_t& value)
    {
        // Needs four characters left; hex digits of either case are folded in four bits at a time,
        // so "00e9" gives 0xE9.
        if (m_text.size() - m_pos < 4)
            return fail("unfinished \\u escape");
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_pos++];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= std::uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= std::uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= std::uint32_t(c - 'A' + 10);
            else
                return fail("bad \\u escape");
        }
        return true;
    }

    bool parseString(std::string& out)
    {
        ++m_pos; // '"'
        while (!atEnd()) {
            const char c = m_text[m_pos++];
            if (c == '"')
                return true;
            // Raw bytes below 0x20, line feeds included, must be escaped; bytes of 0x80 and above
            // are copied as they are, with no UTF-8 check.
            if (static_cast<unsigned char>(c) < 0x20)
                return fail("control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the last byte leaves the loop and ends in the unfinished-string
            // error.
            if (atEnd())
                break;
            const char e = m_text[m_pos++];
            switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                std::uint32_t cp = 0;
                if (!parseHex4(cp))
                    return false;
                if (cp >= 0xD800 && cp < 0xDC00) {
                    std::uint32_t low = 0;
                    if (m_text.substr(m_pos, 2) != "\\u")
                        return fail("lone surrogate in \\u escape");
                    m_pos += 2;
                    if (!parseHex4(low))
                        return false;
                    if (low < 0xDC00 || low > 0xDFFF)
                        return fail("lone surrogate in \\u escape");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    // A low surrogate with no high one before it.
                    return fail("lone surrogate in \\u escape");
                }
                appendUtf8(out, cp);
                break;
            }
            default:
                return fail("bad escape in a string");
            }
        }
        return fail("unfinished string");
    }

    bool parseNumber(JsonValue& out)
    {
        const std::size_t start = m_pos;
        if (peek() == '-')
            ++m_pos;
        if (!(peek() >= '0' && peek() <= '9'))
            return fail("unexpected character");
        // The scan takes every digit, dot, exponent letter and sign; from_chars must then consume
        // exactly that span, so "1.5e3" gives 1500 while "1-2" stops early and fails.
        while (!atEnd()) {
            const char c = m_text[m_pos];
            if ((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')
                ++m_pos;
            else
                break;
        }
        double value = 0;
        const char* first = m_text.data() + start;
        const char* last = m_text.data() + m_pos;
        const auto [end, error] = std::from_chars(first, last, value);
        // Out-of-range text such as 1e999 fails through the error from from_chars, and the
        // finiteness check keeps infinities out of the tree.
        if (error != std::errc() || end != last || !std::isfinite(value))
            return fail("bad number");
        out = JsonValue(value);
        return true;
    }

    std::string_view m_text;
    const JsonLimits& m_limits;
    std::size_t m_pos = 0;
    int m_line = 1;
    std::string m_error;
};

void writeString(std::string& out, const std::string& text)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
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
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += kDigits[(c >> 4) & 0xF];
                out += kDigits[c & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void writeValue(std::string& out, const JsonValue& value, int indent)
{
    // pad indents the contents one level deeper than the closing bracket; for {"a":[1]} the lines
    // are {, then two spaces before "a": [, four before 1, two before ], and none before }.
    const std::string pad(std::size_t(indent + 1) * 2, ' ');
    const std::string closePad(std::size_t(indent) * 2, ' ');
    if (value.isNull()) {
        out += "null";
    } else if (value.isBool()) {
        out += value.toBool() ? "true" : "false";
    } else if (value.isNumber()) {
        char buffer[64];
        // to_chars with no format writes the shortest text that reads back to the same double, so
        // 1.0 is written as 1.
        const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value.toNumber());
        out.append(buffer, error == std::errc() ? end : buffer);
    } else if (value.isString()) {
        writeString(out, value.toString());
    } else if (value.isArray()) {
        const auto& items = value.toArray();
        // Empty containers stay on one line as [] and {}.
        if (items.empty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        for (std::size_t i = 0; i < items.size(); ++i) {
            out += pad;
            writeValue(out, items[i], indent + 1);
            out += i + 1 < items.size() ? ",\n" : "\n";
        }
        out += closePad + "]";
    } else {
        const auto& members = value.toObject();
        if (members.empty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        for (std::size_t i = 0; i < members.size(); ++i) {
            out += pad;
            writeString(out, members[i].first);
            out += ": ";
            writeValue(out, members[i].second, indent + 1);
            out += i + 1 < members.size() ? ",\n" : "\n";
        }
        out += closePad + "}";
    }
}

} // namespace

JsonParseResult parseJson(std::string_view text, const JsonLimits& limits)
{
    // Each call builds its own Parser, so no position, line or error carries over between calls.
    return Parser(text, limits).run();
}

std::string writeJson(const JsonValue& value)
{
    std::string out;
    writeValue(out, value, 0);
    out += '\n';
    return out;
}

} // namespace tesmarin::emulator
