#pragma once

// How application names and window titles are compared: without regard to
// case, as a user types them. Names from desktops and titles are outside
// input: they are read as UTF-8 (ill-formed bytes count as U+FFFD) and
// compared in bounded time.
// Standard C++ only.

#include <cstddef>
#include <string>
#include <string_view>

namespace tesmarin::autoswitch {

// The lower-case form of a character for comparisons: ASCII, Latin-1, Latin
// Extended-A, Greek, Cyrillic and the full-width Latin letters of East Asian
// titles. Others compare as they are.
char32_t foldCase(char32_t c);

// Whether two names are the same without regard to case.
bool sameText(std::string_view a, std::string_view b);

// Whether the title contains the pattern, without regard to case: '*' in the
// pattern stands for any run of characters, '?' for one character. An empty
// pattern matches every title. The work is bounded by the lengths of both
// (no backtracking beyond the last '*'): at most their product.
bool titleMatches(std::string_view pattern, std::string_view title);

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD, so it can
// be stored and sent as it is.
std::string wellFormedUtf8(std::string_view text);

// At most `maxBytes` bytes of UTF-8 text, cut before a character that would
// not fit whole.
std::string_view leadingBytes(std::string_view text, std::size_t maxBytes);

} // namespace tesmarin::autoswitch
