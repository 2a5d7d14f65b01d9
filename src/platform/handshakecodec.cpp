#include "platform/handshakecodec.h"

namespace tesmarin::platform {

namespace {

void putU32(std::uint8_t* out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = std::uint8_t(value >> (8 * i));
}

std::uint32_t getU32(const std::uint8_t* in)
{
    return std::uint32_t(in[0]) | std::uint32_t(in[1]) << 8 | std::uint32_t(in[2]) << 16 |
           std::uint32_t(in[3]) << 24;
}

constexpr std::size_t kMessageOffset = 0;
constexpr std::size_t kWParamOffset = 4;
constexpr std::size_t kLParamOffset = 8;
static_assert(kLParamOffset + 4 == kHandshakeRequestSize);

} // namespace

std::array<std::uint8_t, kHandshakeRequestSize> encodeHandshake(const WindowMessage& message)
{
    std::array<std::uint8_t, kHandshakeRequestSize> bytes{};
    putU32(bytes.data() + kMessageOffset, message.message);
    putU32(bytes.data() + kWParamOffset, message.wParam);
    putU32(bytes.data() + kLParamOffset, message.lParam);
    return bytes;
}

std::optional<WindowMessage> decodeHandshake(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < kHandshakeRequestSize)
        return std::nullopt;
    return WindowMessage{getU32(bytes.data() + kMessageOffset), getU32(bytes.data() + kWParamOffset),
                         getU32(bytes.data() + kLParamOffset)};
}

bool isHandshake(const WindowMessage& message)
{
    return message == kOpenHandshake || message == kKillHandshake;
}

HandshakeReply encodeHandshakeReply(std::uint32_t result)
{
    HandshakeReply reply{};
    putU32(reply.data(), result);
    return reply;
}

std::optional<std::uint32_t> decodeHandshakeReply(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < kHandshakeReplySize)
        return std::nullopt;
    return getU32(bytes.data());
}

std::optional<HandshakeReply>
answerHandshake(std::span<const std::uint8_t> received,
                const std::function<std::uint32_t(const WindowMessage&)>& handler)
{
    const auto message = decodeHandshake(received);
    if (!message)
        return std::nullopt;
    return encodeHandshakeReply(isHandshake(*message) && handler ? handler(*message) : 0);
}

} // namespace tesmarin::platform
