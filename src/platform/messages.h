#pragma once

// The main window's private messages and their tags. The numbers are fixed:
// a running instance and any companion that talks to it rely on them, and the
// two handshake messages also travel between processes (see handshake.h).

#include <cstddef>
#include <cstdint>

namespace tesmarin::platform {

// Four (or three) ASCII letters read as a number, most significant byte first:
// tagOf("OPEN") == 0x4F50454E.
template <std::size_t N> constexpr std::uint32_t tagOf(const char (&letters)[N])
{
    static_assert(N == 4 || N == 5, "a tag has three or four letters");
    std::uint32_t value = 0;
    for (std::size_t i = 0; i + 1 < N; ++i)
        value = (value << 8) | std::uint8_t(letters[i]);
    return value;
}

struct WindowMessage
{
    std::uint32_t message = 0;
    std::uint32_t wParam = 0;
    std::uint32_t lParam = 0;

    friend constexpr bool operator==(const WindowMessage&, const WindowMessage&) = default;
};

// Message numbers.
constexpr std::uint32_t kMsgKill = 0x4D4B;
constexpr std::uint32_t kMsgOpen = 0x5350;
constexpr std::uint32_t kMsgInit = 0x4D4E;
constexpr std::uint32_t kMsgProfile = 0x5452;
constexpr std::uint32_t kMsgBank = 0x5045;
constexpr std::uint32_t kMsgLanguage = 0x5041;
constexpr std::uint32_t kMsgSlider = 0x28D1;       // wParam: slider control id, lParam: position
constexpr std::uint32_t kMsgApply = 0x001E;        // any parameters: runs Apply
constexpr std::uint32_t kMsgTrayCallback = 0x06BD; // wParam: tray icon id, lParam: mouse message

// Tags carried in wParam. KILL is the exception: its value is the letters in
// memory order (as a little-endian machine stores "KILL"), not read MSB first.
constexpr std::uint32_t kTagKill = 0x4C4C494B;
constexpr std::uint32_t kTagOpen = tagOf("OPEN");
constexpr std::uint32_t kTagInit = tagOf("INIT");
constexpr std::uint32_t kTagProfile = tagOf("PROF");
constexpr std::uint32_t kTagLed = tagOf("LED");
constexpr std::uint32_t kTagLanguage = tagOf("LANG");

static_assert(kTagOpen == 0x4F50454E);
static_assert(kTagInit == 0x494E4954);
static_assert(kTagProfile == 0x50524F46);
static_assert(kTagLed == 0x004C4544);
static_assert(kTagLanguage == 0x4C414E47);
static_assert(kTagKill == 0x4C4C494B && kTagKill != tagOf("KILL"));

// The marker a main window carries once it answers handshakes (the letters MAIN).
constexpr std::uint32_t kInstanceMarker = tagOf("MAIN");
static_assert(kInstanceMarker == 0x4D41494E);

// The two messages one instance sends another.
constexpr WindowMessage kOpenHandshake{kMsgOpen, kTagOpen, 0};
constexpr WindowMessage kKillHandshake{kMsgKill, kTagKill, 0};

// A language message carries an index 0..5; senders pass anything above as 0.
constexpr std::uint32_t kMaxLanguageIndex = 5;
constexpr WindowMessage languageMessage(std::uint32_t languageIndex)
{
    return {kMsgLanguage, kTagLanguage, languageIndex > kMaxLanguageIndex ? 0 : languageIndex};
}

} // namespace tesmarin::platform
