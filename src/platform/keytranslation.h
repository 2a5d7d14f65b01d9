#pragma once

// Key events of the window system as a keyboard hook reports them: the
// virtual-key code and the flag word (bits 16-23 the set-1 scan code, bit 24
// the E0 prefix, bit 30 the previous key state, bit 31 the transition), so
// that the key catalogue's keyIdOfHookEvent names the key the same way on
// every platform. Standard C++: no window system is needed to use it.

#include <cstdint>
#include <optional>

namespace tesmarin::platform {

enum class KeyTransition
{
    Press,  // the first press
    Repeat, // auto-repeat while held
    Release,
};

struct HookKeyEvent
{
    std::uint32_t vk = 0;
    std::uint32_t flags = 0;

    friend bool operator==(const HookKeyEvent&, const HookKeyEvent&) = default;
};

// The set-1 scan code (0x100 added for E0-prefixed keys) of a Linux input
// event code; none for codes without one. X11 and Wayland report a key's
// code plus 8 as its native scan code.
std::optional<std::uint16_t> scanCodeOfEvdev(std::uint32_t evdevCode);

// The hook's view of a key with that scan code (0x100: E0 prefix); the
// virtual-key code is the one the catalogue gives the key.
HookKeyEvent hookEventOfScanCode(std::uint16_t scanCode, KeyTransition transition);

// What a Windows key message carries: the virtual-key code and the scan code
// with bit 8 set for extended keys.
HookKeyEvent hookEventOfWindowsKey(std::uint32_t vk, std::uint32_t scanCode, KeyTransition transition);

} // namespace tesmarin::platform
