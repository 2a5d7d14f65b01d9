/*
 * Packs and unpacks the handshake bytes with the shared little-endian store and load helpers. A
 * request holds message, wParam and lParam at offsets 0, 4 and 8, and a reply holds one value at
 * offset 0. The decoders refuse short input and ignore extra bytes. answerHandshake chains
 * decoding, the OPEN/KILL filter and reply encoding.
 */
#include "platform/handshakecodec.h"

#include "model/endian.h"

namespace tesmarin::platform {

namespace {

constexpr std::size_t kMessageOffset = 0;
constexpr std::size_t kWParamOffset = 4;
constexpr std::size_t kLParamOffset = 8;
// The three fields fill the request exactly: 8 + 4 = 12.
static_assert(kLParamOffset + 4 == kHandshakeRequestSize);

} // namespace

std::array<std::uint8_t, kHandshakeRequestSize> encodeHandshake(const WindowMessage& message)
{
    std::array<std::uint8_t, kHandshakeRequestSize> bytes{};
    model::storeLe32(bytes.data() + kMessageOffset, message.message);
    model::storeLe32(bytes.data() + kWParamOffset, message.wParam);
    model::storeLe32(bytes.data() + kLParamOffset, message.lParam);
    return bytes;
}

std::optional<WindowMessage> decodeHandshake(std::span<const std::uint8_t> bytes)
{
    // A span of 11 bytes gives nullopt; a span of 13 decodes its first 12.
    if (bytes.size() < kHandshakeRequestSize)
        return std::nullopt;
    return WindowMessage{model::loadLe32(bytes.data() + kMessageOffset),
                         model::loadLe32(bytes.data() + kWParamOffset),
                         model::loadLe32(bytes.data() + kLParamOffset)};
}

bool isHandshake(const WindowMessage& message)
{
    return message == kOpenHandshake || message == kKillHandshake;
}

HandshakeReply encodeHandshakeReply(std::uint32_t result)
{
    HandshakeReply reply{};
    model::storeLe32(reply.data(), result);
    return reply;
}

std::optional<std::uint32_t> decodeHandshakeReply(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < kHandshakeReplySize)
        return std::nullopt;
    return model::loadLe32(bytes.data());
}

std::optional<HandshakeReply>
answerHandshake(std::span<const std::uint8_t> received,
                const std::function<std::uint32_t(const WindowMessage&)>& handler)
{
    const auto message = decodeHandshake(received);
    if (!message)
        return std::nullopt;
    // Any other request, or an empty handler, is answered 0 without calling anything.
    return encodeHandshakeReply(isHandshake(*message) && handler ? handler(*message) : 0);
}

} // namespace tesmarin::platform
