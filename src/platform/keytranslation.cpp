#include "platform/keytranslation.h"

#include "model/keycatalog.h"

#include <array>

namespace tesmarin::platform {

namespace {

constexpr std::uint32_t kExtendedBit = 1u << 24;
constexpr std::uint32_t kPreviousStateBit = 1u << 30;
constexpr std::uint32_t kTransitionBit = 1u << 31;

struct EvdevKey
{
    std::uint16_t evdev;
    std::uint16_t scanCode;
};

// Codes 1-83 and 86-88 are the set-1 scan codes themselves except Num Lock,
// which the catalogue names by its E0 code (Pause, E1 1D 45, takes the plain
// row); 84 is unused and 85 a Japanese key.
// The rest, from the kernel's input event codes.
constexpr EvdevKey kExtendedKeys[] = {
    {69, 0x145},  // Num Lock
    {96, 0x11C},  // keypad Enter
    {97, 0x11D},  // Right Ctrl
    {98, 0x135},  // keypad /
    {99, 0x137},  // Print Screen
    {100, 0x138}, // Right Alt
    {102, 0x147}, // Home
    {103, 0x148}, // Up
    {104, 0x149}, // Page Up
    {105, 0x14B}, // Left
    {106, 0x14D}, // Right
    {107, 0x14F}, // End
    {108, 0x150}, // Down
    {109, 0x151}, // Page Down
    {110, 0x152}, // Insert
    {111, 0x153}, // Delete
    {113, 0x120}, // Mute
    {114, 0x12E}, // Volume Down
    {115, 0x130}, // Volume Up
    {116, 0x15E}, // Power
    {119, 0x045}, // Pause
    {125, 0x15B}, // Left Windows
    {126, 0x15C}, // Right Windows
    {127, 0x15D}, // Application
    {128, 0x168}, // browser Stop
    {140, 0x121}, // Calculator
    {142, 0x15F}, // Sleep
    {143, 0x163}, // Wake
    {155, 0x16C}, // Mail
    {156, 0x166}, // Favorites
    {157, 0x16B}, // My Computer
    {158, 0x16A}, // browser Back
    {159, 0x169}, // browser Forward
    {163, 0x119}, // Next Track
    {164, 0x122}, // Play/Pause
    {165, 0x110}, // Previous Track
    {166, 0x124}, // Stop
    {172, 0x132}, // browser Home
    {173, 0x167}, // browser Refresh
    {217, 0x165}, // browser Search
    {226, 0x16D}, // media player
};

constexpr bool isPlainCode(std::uint32_t code)
{
    return (code >= 1 && code <= 83) || (code >= 86 && code <= 88); // Esc ... keypad ., 102nd key, F11, F12
}

std::uint32_t transitionBits(KeyTransition transition)
{
    switch (transition) {
    case KeyTransition::Press:
        return 0;
    case KeyTransition::Repeat:
        return kPreviousStateBit;
    case KeyTransition::Release:
        return kPreviousStateBit | kTransitionBit;
    }
    return 0;
}

std::uint32_t scanFlags(std::uint16_t scanCode)
{
    return (std::uint32_t(scanCode & 0xFF) << 16) | ((scanCode & 0x100) ? kExtendedBit : 0);
}

} // namespace

std::optional<std::uint16_t> scanCodeOfEvdev(std::uint32_t evdevCode)
{
    for (const EvdevKey& key : kExtendedKeys)
        if (key.evdev == evdevCode)
            return key.scanCode;
    if (isPlainCode(evdevCode))
        return std::uint16_t(evdevCode);
    return std::nullopt;
}

HookKeyEvent hookEventOfScanCode(std::uint16_t scanCode, KeyTransition transition)
{
    return {model::entryOf(scanCode).vk, scanFlags(scanCode) | transitionBits(transition)};
}

HookKeyEvent hookEventOfWindowsKey(std::uint32_t vk, std::uint32_t scanCode, KeyTransition transition)
{
    return {vk & 0xFF, scanFlags(std::uint16_t(scanCode & 0x1FF)) | transitionBits(transition)};
}

} // namespace tesmarin::platform
