#include "model/textformat.h"

#include <cstdio>

namespace tesmarin::model {

namespace {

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
    while (pos < format.size() && (format[pos] == 'h' || format[pos] == 'l'))
        ++pos;
    if (pos >= format.size())
        return 0;
    const char conversion = format[pos];
    if (std::string_view("diuxXo").find(conversion) == std::string_view::npos)
        return 0;
    spec += "ll";
    spec += conversion;

    char buffer[2 * MaxFieldWidth + 32];
    int written = 0;
    if (conversion == 'd' || conversion == 'i')
        written = std::snprintf(buffer, sizeof buffer, spec.c_str(), value);
    else
        written = std::snprintf(buffer, sizeof buffer, spec.c_str(), static_cast<unsigned long long>(value));
    if (written < 0)
        return 0;
    out.append(buffer, static_cast<std::size_t>(written) < sizeof buffer ? written : sizeof buffer - 1);
    return pos + 1 - start;
}

} // namespace

std::string formatNumber(std::string_view format, long long value)
{
    std::string out;
    out.reserve(format.size() + 8);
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
        out += format[pos++];
    }
    return out;
}

std::string_view leadingCharacters(std::string_view text, std::size_t count)
{
    std::size_t pos = 0;
    for (std::size_t taken = 0; pos < text.size(); ++pos) {
        const bool startsCharacter = (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80;
        if (startsCharacter && taken++ == count)
            break;
    }
    return text.substr(0, pos);
}

} // namespace tesmarin::model
