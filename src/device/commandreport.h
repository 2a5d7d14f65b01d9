#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tesmarin::device {

// Little-endian helpers for every wire and file value.
inline std::uint16_t readLe16(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

inline void writeLe16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value)
{
    bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// The 64-byte report of the control collection, used for requests and replies.
//   0     report id 0x04
//   1-2   checksum: 16-bit sum of bytes 3-63, little-endian
//   3     command (the reply repeats it)
//   4     number of data bytes meant (0-56)
//   5-6   address in the keyboard memory, little-endian
//   7     status: 0 in requests; 0xFF or 0xFE in a reply is a refusal
//   8-63  data, zero past the bytes meant
class CommandReport
{
public:
    static constexpr std::size_t kSize = 64;
    static constexpr std::size_t kReportIdOffset = 0;
    static constexpr std::size_t kChecksumOffset = 1;
    static constexpr std::size_t kCommandOffset = 3;
    static constexpr std::size_t kLengthOffset = 4;
    static constexpr std::size_t kAddressOffset = 5;
    static constexpr std::size_t kStatusOffset = 7;
    static constexpr std::size_t kDataOffset = 8;
    static constexpr std::size_t kDataSize = kSize - kDataOffset;
    static constexpr std::uint8_t kReportId = 0x04;
    static constexpr std::uint8_t kStatusUnknownCommand = 0xFF; // or a bad checksum
    static constexpr std::uint8_t kStatusOutOfRange = 0xFE;     // address or length
    static_assert(kDataSize == 56);

    using Bytes = std::array<std::uint8_t, kSize>;

    CommandReport() = default;
    // A request: report id, command, length, address and data; checksum filled.
    CommandReport(std::uint8_t command, std::uint8_t length, std::uint16_t address,
                  std::span<const std::uint8_t> data = {});

    // Any bytes: shorter input is padded with zeros, longer input cut to 64.
    static CommandReport fromBytes(std::span<const std::uint8_t> bytes);

    std::uint8_t command() const { return m_bytes[kCommandOffset]; }
    std::uint8_t length() const { return m_bytes[kLengthOffset]; }
    std::uint16_t address() const { return readLe16(m_bytes, kAddressOffset); }
    std::uint8_t status() const { return m_bytes[kStatusOffset]; }
    std::uint16_t checksum() const { return readLe16(m_bytes, kChecksumOffset); }
    std::span<const std::uint8_t, kDataSize> data() const
    {
        return std::span<const std::uint8_t, kDataSize>(m_bytes.data() + kDataOffset, kDataSize);
    }
    std::span<std::uint8_t, kDataSize> data()
    {
        return std::span<std::uint8_t, kDataSize>(m_bytes.data() + kDataOffset, kDataSize);
    }

    void setCommand(std::uint8_t command) { m_bytes[kCommandOffset] = command; }
    void setLength(std::uint8_t length) { m_bytes[kLengthOffset] = length; }
    void setAddress(std::uint16_t address) { writeLe16(m_bytes, kAddressOffset, address); }
    void setStatus(std::uint8_t status) { m_bytes[kStatusOffset] = status; }

    // The sum of bytes 3-63, bits above 16 dropped.
    std::uint16_t computeChecksum() const;
    // Computed after every other byte is filled.
    void fillChecksum() { writeLe16(m_bytes, kChecksumOffset, computeChecksum()); }
    bool checksumMatches() const { return checksum() == computeChecksum(); }

    bool isRefusal() const { return status() == kStatusUnknownCommand || status() == kStatusOutOfRange; }

    const Bytes& bytes() const { return m_bytes; }
    Bytes& bytes() { return m_bytes; }

private:
    Bytes m_bytes{};
};

} // namespace tesmarin::device
