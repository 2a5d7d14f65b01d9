/*
 * Builds test bytes without the code under test. bytesOf and stringOf convert text to and from
 * std::byte byte for byte, and utf16Bytes writes UTF-16 with a byte order mark in either byte
 * order.
 */
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tesmarin::presentation::test {

inline std::vector<std::byte> bytesOf(std::string_view text)
{
    std::vector<std::byte> out;
    for (char c : text)
        out.push_back(static_cast<std::byte>(static_cast<unsigned char>(c)));
    return out;
}

inline std::string stringOf(const std::vector<std::byte>& bytes)
{
    std::string out;
    for (std::byte b : bytes)
        out += static_cast<char>(b);
    return out;
}

// The text as UTF-16 with a byte order mark, independent of the code under test.
inline std::vector<std::byte> utf16Bytes(std::u16string_view text, bool bigEndian)
{
    std::vector<std::byte> out;
    const auto put = [&](char16_t u) {
        const auto hi = static_cast<std::byte>(u >> 8);
        const auto lo = static_cast<std::byte>(u & 0xFF);
        out.push_back(bigEndian ? hi : lo);
        out.push_back(bigEndian ? lo : hi);
    };
    put(0xFEFF);
    for (char16_t u : text)
        put(u);
    return out;
}

} // namespace tesmarin::presentation::test
