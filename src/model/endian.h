#pragma once

// Every multi-byte value in profile files and keyboard reports is little-endian.
// These helpers are the only way the program reads or writes such values; a
// buffer is never cast to a struct. (The profile image copies its large arrays
// whole where the host's layout is their file form: see profileimage.cpp.)

#include <cstddef>
#include <cstdint>
#include <span>

namespace tesmarin::model {

// Unchecked forms: the caller guarantees that the bytes exist.
constexpr std::uint16_t loadLe16(const std::uint8_t* p)
{
    return std::uint16_t(p[0] | (p[1] << 8));
}

constexpr std::uint32_t loadLe32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

constexpr void storeLe16(std::uint8_t* p, std::uint16_t value)
{
    p[0] = std::uint8_t(value);
    p[1] = std::uint8_t(value >> 8);
}

constexpr void storeLe32(std::uint8_t* p, std::uint32_t value)
{
    p[0] = std::uint8_t(value);
    p[1] = std::uint8_t(value >> 8);
    p[2] = std::uint8_t(value >> 16);
    p[3] = std::uint8_t(value >> 24);
}

constexpr std::uint64_t loadLe64(const std::uint8_t* p)
{
    return std::uint64_t(loadLe32(p)) | (std::uint64_t(loadLe32(p + 4)) << 32);
}

constexpr void storeLe64(std::uint8_t* p, std::uint64_t value)
{
    storeLe32(p, std::uint32_t(value));
    storeLe32(p + 4, std::uint32_t(value >> 32));
}

// Checked forms for bytes from outside (files, the keyboard): a byte past the
// end of the buffer reads as zero, so a short input can never be over-read.
constexpr std::uint8_t readU8(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return offset < bytes.size() ? bytes[offset] : 0;
}

constexpr std::uint16_t readLe16(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    if (offset >= bytes.size())
        return 0;
    if (bytes.size() - offset >= 2)
        return loadLe16(bytes.data() + offset);
    return bytes[offset];
}

constexpr std::uint32_t readLe32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    if (offset >= bytes.size())
        return 0;
    if (bytes.size() - offset >= 4)
        return loadLe32(bytes.data() + offset);
    std::uint32_t value = 0;
    for (std::size_t i = 0; offset + i < bytes.size(); ++i)
        value |= std::uint32_t(bytes[offset + i]) << (8 * i);
    return value;
}

} // namespace tesmarin::model
