/*
 * Picks the focus backend from the session's environment variables and maps each backend to its
 * short name and language keys. sessionFactsFromEnvironment gathers the variables, with unset ones
 * as empty strings. chooseFocusBackend judges them in a fixed order: a valid
 * TESMARIN_FOCUS_BACKEND name, then Windows, then a Wayland session told apart by its desktop,
 * then X11, else None. Every name and key lookup goes through the one table kBackends, whose first
 * row, None, also answers for a value the table lacks.
 */
#include "platform/focussession.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

namespace tesmarin::platform {

namespace {

struct BackendFacts
{
    FocusBackend backend;
    std::string_view name;
    const char* limitsKey;
    const char* unavailableKey; // GNOME's extension calls in whenever it is on
};

// Row 0 must stay None, because factsOf falls back to it. The names here are both what
// focusBackendName returns and what focusBackendNamed accepts.
constexpr std::array<BackendFacts, 6> kBackends{{
    {FocusBackend::None, "none", "EXTRA_FOCUS_NONE", "EXTRA_FOCUS_NONE"},
    {FocusBackend::X11, "x11", "EXTRA_FOCUS_X11", "EXTRA_FOCUS_X11_UNAVAILABLE"},
    {FocusBackend::Wlroots, "wlroots", "EXTRA_FOCUS_WLROOTS", "EXTRA_FOCUS_WLROOTS_UNAVAILABLE"},
    {FocusBackend::Gnome, "gnome", "EXTRA_FOCUS_GNOME", "EXTRA_FOCUS_NONE"},
    {FocusBackend::Kde, "kde", "EXTRA_FOCUS_KDE", "EXTRA_FOCUS_KDE_UNAVAILABLE"},
    {FocusBackend::Windows, "windows", "EXTRA_FOCUS_WINDOWS", "EXTRA_FOCUS_WINDOWS_UNAVAILABLE"},
}};

const BackendFacts& factsOf(FocusBackend backend)
{
    for (const BackendFacts& facts : kBackends)
        if (facts.backend == backend)
            return facts;
    return kBackends[0];
}

// True only for equal lengths and letters that are equal after ASCII lower-casing, so "Wayland"
// matches "wayland" but "waylandx" does not.
bool sameWord(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// Whether the ':'-separated list of desktop names holds this one.
bool desktopListHolds(std::string_view desktops, std::string_view name)
{
    // Each piece up to a colon is compared whole: "ubuntu:GNOME" holds "GNOME" on the second
    // piece, while "GNOME-Classic" does not. A trailing colon leaves an empty rest and ends the
    // loop.
    while (!desktops.empty()) {
        const std::size_t colon = desktops.find(':');
        if (sameWord(desktops.substr(0, colon), name))
            return true;
        desktops = colon == std::string_view::npos ? std::string_view() : desktops.substr(colon + 1);
    }
    return false;
}

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    // Unset and set-but-empty both give an empty string, so the checks below treat them alike.
    return value ? value : "";
}

} // namespace

SessionFacts sessionFactsFromEnvironment()
{
    SessionFacts facts;
    facts.sessionType = environment("XDG_SESSION_TYPE");
    facts.waylandDisplay = environment("WAYLAND_DISPLAY");
    facts.x11Display = environment("DISPLAY");
    facts.currentDesktop = environment("XDG_CURRENT_DESKTOP");
    facts.chosen = environment("TESMARIN_FOCUS_BACKEND");
#ifdef _WIN32
    facts.windows = true;
#endif
    return facts;
}

FocusBackend chooseFocusBackend(const SessionFacts& facts)
{
    // A name that is not a backend's is ignored, and detection goes on as if none were set.
    if (!facts.chosen.empty())
        if (const std::optional<FocusBackend> chosen = focusBackendNamed(facts.chosen))
            return *chosen;
    if (facts.windows)
        return FocusBackend::Windows;
    // A session started from a text console (startx) still says "tty": the
    // displays tell then. A Wayland session's X11 display is XWayland's,
    // which shows only the X11 programs.
    const bool wayland = sameWord(facts.sessionType, "wayland") ||
                         (!sameWord(facts.sessionType, "x11") && !facts.waylandDisplay.empty());
    if (wayland) {
        // GNOME is tried before KDE, so "GNOME:KDE" gives Gnome; any other Wayland desktop gets
        // Wlroots.
        if (desktopListHolds(facts.currentDesktop, "GNOME"))
            return FocusBackend::Gnome;
        if (desktopListHolds(facts.currentDesktop, "KDE"))
            return FocusBackend::Kde;
        return FocusBackend::Wlroots;
    }
    // On X11 every window manager worth the name says which window is
    // active, GNOME's and KDE's too: nothing needs turning on.
    if (sameWord(facts.sessionType, "x11") || !facts.x11Display.empty())
        return FocusBackend::X11;
    return FocusBackend::None;
}

std::string_view focusBackendName(FocusBackend backend)
{
    return factsOf(backend).name;
}

// "OFF", "None" and "X11" all match because sameWord ignores case; anything else gives nullopt.
std::optional<FocusBackend> focusBackendNamed(std::string_view name)
{
    if (sameWord(name, "off"))
        return FocusBackend::None;
    for (const BackendFacts& facts : kBackends)
        if (sameWord(name, facts.name))
            return facts.backend;
    return std::nullopt;
}

const char* focusLimitsKey(FocusBackend backend)
{
    return factsOf(backend).limitsKey;
}

const char* focusUnavailableKey(FocusBackend backend)
{
    return factsOf(backend).unavailableKey;
}

} // namespace tesmarin::platform
