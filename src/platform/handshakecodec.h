#pragma once

// The bytes of a handshake between instances (see handshake.h): a request of
// three little-endian u32 (message, wParam, lParam) and an answer of one
// little-endian u32. Standard C++, so that the command-line tool and the
// fuzz targets share it with the program.

#include "platform/messages.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace tesmarin::platform {

constexpr std::size_t kHandshakeRequestSize = 12;
constexpr std::size_t kHandshakeReplySize = 4;

using HandshakeReply = std::array<std::uint8_t, kHandshakeReplySize>;

std::array<std::uint8_t, kHandshakeRequestSize> encodeHandshake(const WindowMessage& message);
// The request in the first 12 bytes; nullopt when there are fewer.
std::optional<WindowMessage> decodeHandshake(std::span<const std::uint8_t> bytes);

// Whether a request is one of the two handshakes (message, wParam and lParam
// compared exactly).
bool isHandshake(const WindowMessage& message);

HandshakeReply encodeHandshakeReply(std::uint32_t result);
// The answer in the first 4 bytes; nullopt when there are fewer.
std::optional<std::uint32_t> decodeHandshakeReply(std::span<const std::uint8_t> bytes);

// What the receiver does with the bytes a peer has sent so far: nullopt while
// the request is incomplete (fewer than 12 bytes; anything past them is
// ignored), else the answer. Only OPEN and KILL reach `handler`, whose result
// is the answer; any other request is answered 0.
std::optional<HandshakeReply>
answerHandshake(std::span<const std::uint8_t> received,
                const std::function<std::uint32_t(const WindowMessage&)>& handler);

} // namespace tesmarin::platform
