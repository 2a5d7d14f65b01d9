#pragma once

// Helpers for language texts. Language files are outside input: a text used
// as a printf-style format is never handed to printf as it stands.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tesmarin::model {

// Fills the first integer conversion of format (%d %i %u %x %X %o with
// optional flags, width, precision and length modifier) with value; "%%"
// gives "%". Every other '%' sequence, and any later conversion, is copied
// unchanged. Width and precision are capped so a text cannot ask for a huge
// string.
std::string formatNumber(std::string_view format, long long value);

// The first count Unicode code points of UTF-8 text.
std::string_view leadingCharacters(std::string_view text, std::size_t count);
// At most `units` UTF-16 units of text, one fewer where the cut would split a
// surrogate pair, so a cut text keeps whole characters.
std::u16string_view leadingUnits(std::u16string_view text, std::size_t units);

// Unicode for texts from outside: what is not well-formed becomes U+FFFD, so
// every result is valid. Texts of files and the keyboard are UTF-16 and may
// hold lone surrogates.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

void appendUtf8(std::string& out, char32_t c);
// The code point whose UTF-8 starts at text[pos], advancing pos past it; an
// ill-formed sequence (stray continuation byte, cut or overlong form, encoded
// surrogate, past U+10FFFF) gives U+FFFD and advances one byte.
char32_t decodeUtf8(std::string_view text, std::size_t& pos);
bool isWellFormedUtf16(std::u16string_view text);
std::string toUtf8(std::u16string_view text);
std::u16string toUtf16(std::string_view utf8);

// Bytes as lower-case hex digits, and back (either case); false for text
// that is not pairs of hex digits.
std::string toHex(std::span<const std::uint8_t> bytes);
bool fromHex(std::string_view text, std::vector<std::uint8_t>& bytes);

} // namespace tesmarin::model
