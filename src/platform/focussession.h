#pragma once

// Which focus watcher follows the window in front, chosen from what the
// session says of itself: its type and displays (XDG_SESSION_TYPE,
// WAYLAND_DISPLAY, DISPLAY) and its desktop (XDG_CURRENT_DESKTOP).
// TESMARIN_FOCUS_BACKEND names one (or "off") where the session says wrong.
// Standard C++ only.

#include <optional>
#include <string>
#include <string_view>

namespace tesmarin::platform {

enum class FocusBackend
{
    None,    // nothing to follow: the profile changes only by hand
    X11,     // any X11 window manager that names the active window
    Wlroots, // a Wayland compositor with the wlroots toplevel protocol
    Gnome,   // GNOME Shell on Wayland, through our Shell extension
    Kde,     // KWin on Wayland, through our KWin script
    Windows,
};

struct SessionFacts
{
    std::string sessionType;    // XDG_SESSION_TYPE: "wayland", "x11", "tty", ...
    std::string waylandDisplay; // WAYLAND_DISPLAY
    std::string x11Display;     // DISPLAY
    std::string currentDesktop; // XDG_CURRENT_DESKTOP: desktop names joined by ':'
    std::string chosen;         // TESMARIN_FOCUS_BACKEND: a backend's name or "off"
    bool windows = false;       // the program runs on Windows
};

SessionFacts sessionFactsFromEnvironment();

FocusBackend chooseFocusBackend(const SessionFacts& facts);

// The backend's short name for the user, the tool and the log: "x11",
// "wlroots", "gnome", "kde", "windows"; "none".
std::string_view focusBackendName(FocusBackend backend);
// The backend of that name (any case); "off" and "none" are None.
std::optional<FocusBackend> focusBackendNamed(std::string_view name);

// Language keys: what the backend follows and what it cannot see; and why
// it does not follow anything when its watcher could not start.
const char* focusLimitsKey(FocusBackend backend);
const char* focusUnavailableKey(FocusBackend backend);

} // namespace tesmarin::platform
