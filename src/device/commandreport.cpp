/*
 * Builds and reads the 64-byte control reports. A request is filled field by field with its
 * checksum written last. A received report is copied in unchanged, so its own checksum can be
 * checked against computeChecksum().
 */
#include "device/commandreport.h"

#include <algorithm>

namespace tesmarin::device {

CommandReport::CommandReport(std::uint8_t command, std::uint8_t length, std::uint16_t address,
                             std::span<const std::uint8_t> data)
{
    m_bytes[kReportIdOffset] = kReportId;
    setCommand(command);
    setLength(length);
    setAddress(address);
    std::copy_n(data.begin(), std::min(data.size(), kDataSize), m_bytes.begin() + kDataOffset);
    // Filled last, since the sum covers the command, length, address and data bytes set above.
    fillChecksum();
}

CommandReport CommandReport::fromBytes(std::span<const std::uint8_t> bytes)
{
    CommandReport report;
    std::copy_n(bytes.begin(), std::min(bytes.size(), kSize), report.m_bytes.begin());
    return report;
}

std::uint16_t CommandReport::computeChecksum() const
{
    unsigned sum = 0;
    for (std::size_t i = kCommandOffset; i < kSize; ++i)
        sum += m_bytes[i];
    return static_cast<std::uint16_t>(sum & 0xFFFF);
}

} // namespace tesmarin::device
