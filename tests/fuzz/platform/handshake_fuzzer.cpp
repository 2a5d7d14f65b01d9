// The receiving end of a handshake with whatever a peer sends, as it arrives
// piece by piece: no answer before twelve bytes, then exactly one answer,
// from the handler only for the two handshakes and 0 for anything else;
// nothing past the request is read.

#include "platform/handshakecodec.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace tesmarin;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> sent(data, size);
    int calls = 0;
    const auto handler = [&calls](const platform::WindowMessage& message) {
        ++calls;
        return message.message ^ 0xA5A5A5A5u;
    };
    // Each arrival is a longer prefix; the copy makes the reader's view end
    // where the bytes received so far end.
    for (std::size_t received = 0; received <= std::min(size, platform::kHandshakeRequestSize); ++received) {
        const std::vector<std::uint8_t> bytes(sent.begin(), sent.begin() + std::ptrdiff_t(received));
        const auto reply = platform::answerHandshake(bytes, handler);
        check(reply.has_value() == (received == platform::kHandshakeRequestSize));
        if (!reply)
            continue;
        const auto message = platform::decodeHandshake(bytes);
        check(message && platform::encodeHandshake(*message) ==
                             platform::encodeHandshake(*platform::decodeHandshake(sent)));
        const bool handshake = *message == platform::kOpenHandshake || *message == platform::kKillHandshake;
        check(platform::isHandshake(*message) == handshake);
        check(calls == (handshake ? 1 : 0));
        check(platform::decodeHandshakeReply(*reply) == (handshake ? message->message ^ 0xA5A5A5A5u : 0u));
    }
    check(size >= platform::kHandshakeRequestSize || calls == 0);
    return 0;
}
