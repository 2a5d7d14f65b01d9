#pragma once

// UTF-8 and UTF-16 conversions for the text files the program reads and
// writes. Every function accepts any input: invalid sequences (stray
// continuation bytes, overlong forms, unpaired surrogates, a dangling odd
// byte) become U+FFFD, so the result is always valid UTF-8.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tesmarin::presentation {

enum class ByteOrder
{
    LittleEndian,
    BigEndian
};

std::string validUtf8(std::span<const std::byte> bytes);
std::string utf16ToUtf8(std::span<const std::byte> bytes, ByteOrder order);
void appendUtf16(std::vector<std::byte>& out, std::string_view utf8, ByteOrder order);

} // namespace tesmarin::presentation
