/*
 * Converts between raw bytes and UTF-8 or UTF-16 text. It handles byte order unit by unit here,
 * and leaves the decoding of UTF-8 sequences to model::decodeUtf8 and the UTF-16 to UTF-8 step to
 * model::toUtf8.
 */
#include "presentation/textcodec.h"

#include "model/textformat.h"

namespace tesmarin::presentation {

using model::appendUtf8;
using model::kReplacementCharacter;

namespace {

std::string_view asText(std::span<const std::byte> bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Splits one UTF-16 unit into its two bytes: 0x20AC is written as AC 20 in little-endian order and
// as 20 AC in big-endian order.
void appendUnit(std::vector<std::byte>& out, char16_t unit, ByteOrder order)
{
    const auto hi = static_cast<std::byte>(unit >> 8);
    const auto lo = static_cast<std::byte>(unit & 0xFF);
    if (order == ByteOrder::LittleEndian) {
        out.push_back(lo);
        out.push_back(hi);
    } else {
        out.push_back(hi);
        out.push_back(lo);
    }
}

} // namespace

std::string validUtf8(std::span<const std::byte> bytes)
{
    std::string out;
    out.reserve(bytes.size());
    // decodeUtf8 advances i past each sequence it reads, so the loop ends once every byte has been
    // consumed.
    for (std::size_t i = 0; i < bytes.size();)
        appendUtf8(out, model::decodeUtf8(asText(bytes), i));
    return out;
}

std::string utf16ToUtf8(std::span<const std::byte> bytes, ByteOrder order)
{
    const std::size_t units = bytes.size() / 2;
    const auto unitAt = [&](std::size_t k) {
        const auto first = static_cast<char16_t>(bytes[2 * k]);
        const auto second = static_cast<char16_t>(bytes[2 * k + 1]);
        return order == ByteOrder::LittleEndian ? char16_t(first | (second << 8))
                                                : char16_t((first << 8) | second);
    };
    std::u16string text;
    text.reserve(units);
    for (std::size_t k = 0; k < units; ++k)
        text += unitAt(k);
    std::string out = model::toUtf8(text);
    // A lone trailing byte is not a unit; it is left out of the text and stands as one U+FFFD at
    // the end.
    if (bytes.size() % 2 != 0)
        appendUtf8(out, kReplacementCharacter);
    return out;
}

void appendUtf16(std::vector<std::byte>& out, std::string_view utf8, ByteOrder order)
{
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t c = model::decodeUtf8(utf8, i);
        // A code point above U+FFFF becomes a surrogate pair. For U+1F600, 0x1F600 - 0x10000 =
        // 0xF600; its top ten bits give 0xD83D and its low ten bits give 0xDE00.
        if (c >= 0x10000) {
            appendUnit(out, static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)), order);
            appendUnit(out, static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)), order);
        } else {
            appendUnit(out, static_cast<char16_t>(c), order);
        }
    }
}

} // namespace tesmarin::presentation
