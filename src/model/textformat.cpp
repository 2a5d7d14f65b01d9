/*
 * Provides stateless text helpers. formatNumber fills the first integer printf-style conversion of
 * a format with one value. leadingCharacters and leadingUnits shorten UTF-8 or UTF-16 text without
 * splitting a character or surrogate pair. toUtf8 and toUtf16 convert between the encodings,
 * turning malformed input into kReplacementCharacter, and toHex and fromHex turn bytes into
 * lowercase hex and back.
 */
#include "model/textformat.h"

#include <cstdio>

namespace tesmarin::model {

namespace {

// Caps every width and precision so that formatConversion's buffer always holds the result.
constexpr int MaxFieldWidth = 256;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads a decimal field starting at pos, capped at MaxFieldWidth.
int readField(std::string_view text, std::size_t& pos)
{
    int field = 0;
    while (pos < text.size() && isDigit(text[pos])) {
        // Digits stop accumulating once the value passes 256, so nothing overflows: "99999" builds
        // 9, 99, 999, then only skips digits and returns 256.
        if (field <= MaxFieldWidth)
            field = field * 10 + (text[pos] - '0');
        ++pos;
    }
    return field > MaxFieldWidth ? MaxFieldWidth : field;
}

// Parses the conversion at format[start] == '%'. On success returns its
// length and writes the formatted number to out.
std::size_t formatConversion(std::string_view format, std::size_t start, long long value, std::string& out)
{
    std::size_t pos = start + 1;
    std::string spec = "%";
    while (pos < format.size() && std::string_view("-+ 0#").find(format[pos]) != std::string_view::npos)
        spec += format[pos++];
    if (pos < format.size() && isDigit(format[pos]))
        spec += std::to_string(readField(format, pos));
    if (pos < format.size() && format[pos] == '.') {
        ++pos;
        spec += '.';
        spec += std::to_string(readField(format, pos));
    }
    // h and l modifiers are dropped; "ll" is appended below instead, so the spec matches the long
    // long or unsigned long long argument passed to snprintf.
    while (pos < format.size() && (format[pos] == 'h' || format[pos] == 'l'))
        ++pos;
    // Returning 0 makes formatNumber copy this '%' as plain text; a format ending after a flag or
    // width, or using %s or %f, lands here.
    if (pos >= format.size())
        return 0;
    const char conversion = format[pos];
    if (std::string_view("diuxXo").find(conversion) == std::string_view::npos)
        return 0;
    spec += "ll";
    spec += conversion;

    // Width and precision are each at most 256, so 544 bytes leave room for sign and prefix; the
    // append below still clips to the buffer.
    char buffer[2 * MaxFieldWidth + 32];
    int written = 0;
    // u, x, X and o receive the value's bit pattern as unsigned, so -1 with %x prints
    // ffffffffffffffff.
    if (conversion == 'd' || conversion == 'i')
        written = std::snprintf(buffer, sizeof buffer, spec.c_str(), value);
    else
        written = std::snprintf(buffer, sizeof buffer, spec.c_str(), static_cast<unsigned long long>(value));
    if (written < 0)
        return 0;
    out.append(buffer, static_cast<std::size_t>(written) < sizeof buffer ? written : sizeof buffer - 1);
    // The length runs from '%' through the conversion letter: "%05d" gives 4 and, for 42, appends
    // "00042".
    return pos + 1 - start;
}

} // namespace

std::string formatNumber(std::string_view format, long long value)
{
    std::string out;
    out.reserve(format.size() + 8);
    // Only the first valid conversion is filled; later ones are copied verbatim, so "%d of %d"
    // with 3 gives "3 of %d". "%%" becomes one '%' before or after the fill.
    bool filled = false;
    std::size_t pos = 0;
    while (pos < format.size()) {
        if (format[pos] != '%') {
            out += format[pos++];
            continue;
        }
        if (pos + 1 < format.size() && format[pos + 1] == '%') {
            out += '%';
            pos += 2;
            continue;
        }
        if (!filled) {
            if (const std::size_t length = formatConversion(format, pos, value, out)) {
                filled = true;
                pos += length;
                continue;
            }
        }
        // An invalid or later conversion is copied one character at a time, starting with its '%'.
        out += format[pos++];
    }
    return out;
}

std::string_view leadingCharacters(std::string_view text, std::size_t count)
{
    std::size_t pos = 0;
    for (std::size_t taken = 0; pos < text.size(); ++pos) {
        // A byte starts a character unless it is a 10xxxxxx continuation byte; reaching the start
        // of character count+1 ends the cut, so "aé" with count 1 gives "a" and count 0 gives an
        // empty view.
        const bool startsCharacter = (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80;
        if (startsCharacter && taken++ == count)
            break;
    }
    return text.substr(0, pos);
}

namespace {

bool isHighSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool isLowSurrogate(char32_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

} // namespace

std::u16string_view leadingUnits(std::u16string_view text, std::size_t units)
{
    if (text.size() <= units)
        return text;
    // A cut between a high and a low surrogate drops the high one too: "a" followed by an emoji
    // pair, with units 2, gives just "a".
    if (units > 0 && isHighSurrogate(text[units - 1]) && isLowSurrogate(text[units]))
        --units;
    return text.substr(0, units);
}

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

char32_t decodeUtf8(std::string_view text, std::size_t& pos)
{
    const auto at = [&text](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = at(pos);
    std::size_t length = 1;
    char32_t c = lead;
    char32_t least = 0;
    // Needs pos < text.size(). Bytes that cannot lead a sequence, continuation bytes and F8-FF,
    // get length 0 and so are invalid.
    if (lead >= 0x80) {
        if ((lead & 0xE0) == 0xC0)
            length = 2, c = lead & 0x1F, least = 0x80;
        else if ((lead & 0xF0) == 0xE0)
            length = 3, c = lead & 0x0F, least = 0x800;
        else if ((lead & 0xF8) == 0xF0)
            length = 4, c = lead & 0x07, least = 0x10000;
        else
            length = 0;
    }
    bool valid = length > 0 && pos + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
        valid = (at(pos + k) & 0xC0) == 0x80;
        c = (c << 6) | (at(pos + k) & 0x3F);
    }
    // Overlong forms, values past 0x10FFFF and encoded surrogates are rejected; advancing one byte
    // lets the next be tried as a lead, so C0 80 yields two replacement characters.
    if (!valid || c < least || c > 0x10FFFF || isHighSurrogate(c) || isLowSurrogate(c)) {
        ++pos;
        return kReplacementCharacter;
    }
    pos += length;
    return c;
}

bool isWellFormedUtf16(std::u16string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Every surrogate must sit in a high-then-low pair; an empty text passes.
        if (isHighSurrogate(text[i]) && i + 1 < text.size() && isLowSurrogate(text[i + 1]))
            ++i;
        else if (isHighSurrogate(text[i]) || isLowSurrogate(text[i]))
            return false;
    }
    return true;
}

std::string toUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            // D83D DE00 combines to 0x10000 + 0x3D * 1024 + 0x200 = 0x1F600.
            appendUtf8(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            appendUtf8(out, kReplacementCharacter);
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}

std::u16string toUtf16(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t c = decodeUtf8(utf8, pos);
        if (c < 0x10000) {
            out += char16_t(c);
        } else {
            // The reverse split: 0x1F600 gives high D800 + 0x3D and low DC00 + 0x200.
            out += char16_t(0xD800 + ((c - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}

std::string toHex(std::span<const std::uint8_t> bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0xF];
    }
    return text;
}

bool fromHex(std::string_view text, std::vector<std::uint8_t>& bytes)
{
    const auto digit = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    // Odd length fails before bytes is touched; a bad digit fails with bytes holding the pairs
    // decoded so far. Both letter cases are accepted.
    if (text.size() % 2 != 0)
        return false;
    bytes.clear();
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = digit(text[i]);
        const int low = digit(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes.push_back(std::uint8_t(high << 4 | low));
    }
    return true;
}

} // namespace tesmarin::model
