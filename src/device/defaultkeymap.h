#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tesmarin::device {

// A key map: 108 slots of the keyboard's key matrix, 3 bytes each (type, b1, b2).
inline constexpr std::size_t kKeyMapSlots = 108;
inline constexpr std::size_t kWireKeySize = 3;
inline constexpr std::size_t kKeyMapSize = kKeyMapSlots * kWireKeySize;
static_assert(kKeyMapSize == 324);

using KeyMap = std::array<std::uint8_t, kKeyMapSize>;

// The factory key map the program assumes until the keyboard has reported its
// own: it says which physical key sits in each slot. Slots 0-5 and 53 hold
// entries without a key of their own; '=' occupies slots 54 and 105.
const KeyMap& builtInDefaultKeyMap();

} // namespace tesmarin::device
