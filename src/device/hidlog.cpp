/*
 * Turns HID frames into text lines: a direction marker, a tag of up to four characters, and hex
 * bytes.
 */
#include "device/hidlog.h"

namespace tesmarin::device {

std::string hexBytes(std::span<const std::uint8_t> bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (std::uint8_t b : bytes) {
        if (!text.empty())
            text += ' ';
        text += kDigits[b >> 4];
        text += kDigits[b & 0xF];
    }
    return text;
}

std::string tagName(std::uint32_t tag)
{
    std::string name;
    // Leading zero bytes are skipped, so the LED tag gives three letters. A zero after a
    // character, or any non-printable byte, becomes '?'.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((tag >> shift) & 0xFF);
        if (c == 0 && name.empty())
            continue;
        name += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return name;
}

void StreamHidLog::frame(HidDirection direction, std::uint32_t tag, std::span<const std::uint8_t> bytes)
{
    const std::string line = std::string("hid ") + (direction == HidDirection::ToKeyboard ? "> " : "< ") +
                             tagName(tag) + ' ' + hexBytes(bytes) + '\n';
    // The line is built before locking, so the lock covers only the write and flush, and lines
    // from different threads do not interleave.
    std::lock_guard lock(m_mutex);
    std::fputs(line.c_str(), m_stream);
    std::fflush(m_stream);
}

} // namespace tesmarin::device
