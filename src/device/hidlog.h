#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <span>
#include <string>

namespace tesmarin::device {

enum class HidDirection
{
    ToKeyboard,
    FromKeyboard,
};

// Receives every frame exchanged with the keyboard (--log-hid). Called from
// the sending thread and from the HID library's thread, so implementations
// must be thread-safe and quick.
class HidLog
{
public:
    virtual ~HidLog() = default;
    // `tag` names the collection ('CTRL', 'CONS', 'LED').
    virtual void frame(HidDirection direction, std::uint32_t tag, std::span<const std::uint8_t> bytes) = 0;
};

// Lower-case hex bytes separated by spaces: "04 1a 00".
std::string hexBytes(std::span<const std::uint8_t> bytes);

// "CTRL", "CONS", "LED": the four letters of a tag, leading zero bytes left out.
std::string tagName(std::uint32_t tag);

// One line per frame on a C stream: "hid > CTRL 04 33 00 03 30 ...".
class StreamHidLog final : public HidLog
{
public:
    explicit StreamHidLog(std::FILE* stream) : m_stream(stream) {}
    void frame(HidDirection direction, std::uint32_t tag, std::span<const std::uint8_t> bytes) override;

private:
    std::FILE* m_stream;
    std::mutex m_mutex;
};

} // namespace tesmarin::device
