#pragma once

// Helpers for language texts. Language files are outside input: a text used
// as a printf-style format is never handed to printf as it stands.

#include <cstddef>
#include <string>
#include <string_view>

namespace tesmarin::model {

// Fills the first integer conversion of format (%d %i %u %x %X %o with
// optional flags, width, precision and length modifier) with value; "%%"
// gives "%". Every other '%' sequence, and any later conversion, is copied
// unchanged. Width and precision are capped so a text cannot ask for a huge
// string.
std::string formatNumber(std::string_view format, long long value);

// The first count Unicode code points of UTF-8 text.
std::string_view leadingCharacters(std::string_view text, std::size_t count);

} // namespace tesmarin::model
