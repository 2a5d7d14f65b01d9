// Which focus watcher a session gets, from what the session says of itself.

#include "platform/focussession.h"

#include <gtest/gtest.h>

#include <string>

using namespace tesmarin::platform;

namespace {

// A case's label printed on failure, the session facts, and the expected backend.
struct SessionCase
{
    const char* what;
    SessionFacts facts;
    FocusBackend expected;
};

// Builds SessionFacts from the session type, the Wayland display, the X11 display, the desktop
// names and a backend chosen by hand, in that order; windows keeps its default.
SessionFacts session(std::string type, std::string wayland, std::string x11, std::string desktop,
                     std::string chosen = {})
{
    return {std::move(type), std::move(wayland), std::move(x11), std::move(desktop), std::move(chosen)};
}

TEST(FocusSession, TheSessionChoosesItsWatcher)
{
    // A hand choice that names a backend overrides the session, "off" gives None, and an unknown
    // name is ignored. Otherwise an x11 session type wins even with a Wayland display set. On
    // Wayland, GNOME as a whole entry of the colon-separated desktop list, in any case, gives
    // Gnome, KDE gives Kde, and anything else gives Wlroots. A Wayland display alone counts as
    // Wayland, an X11 display alone gives X11, and nothing at all gives None.
    const SessionCase cases[] = {
        {"sway", session("wayland", "wayland-1", "", "sway"), FocusBackend::Wlroots},
        {"Hyprland without a session type", session("", "wayland-1", "", "Hyprland"), FocusBackend::Wlroots},
        {"a Wayland desktop that names none", session("wayland", "wayland-0", ":0", ""),
         FocusBackend::Wlroots},
        {"GNOME on Wayland, XWayland beside it", session("wayland", "wayland-0", ":0", "GNOME"),
         FocusBackend::Gnome},
        {"Ubuntu's GNOME", session("wayland", "wayland-0", ":0", "ubuntu:GNOME"), FocusBackend::Gnome},
        {"GNOME Classic", session("wayland", "wayland-0", "", "GNOME-Classic:GNOME"), FocusBackend::Gnome},
        {"desktop names in any case", session("Wayland", "wayland-0", "", "gnome"), FocusBackend::Gnome},
        {"a name that only starts like GNOME's", session("wayland", "wayland-0", "", "GNOMEX"),
         FocusBackend::Wlroots},
        {"Plasma on Wayland", session("wayland", "wayland-0", ":1", "KDE"), FocusBackend::Kde},
        {"GNOME on X11", session("x11", "", ":0", "GNOME"), FocusBackend::X11},
        {"Plasma on X11", session("x11", "", ":0", "KDE"), FocusBackend::X11},
        {"X11 with a stale Wayland display", session("x11", "wayland-0", ":0", "XFCE"), FocusBackend::X11},
        {"startx from a console", session("tty", "", ":0", ""), FocusBackend::X11},
        {"a console", session("tty", "", "", ""), FocusBackend::None},
        {"nothing said", session("", "", "", ""), FocusBackend::None},
        {"chosen by hand", session("wayland", "wayland-1", "", "sway", "kde"), FocusBackend::Kde},
        {"chosen by hand in capitals", session("x11", "", ":0", "", "WLROOTS"), FocusBackend::Wlroots},
        {"turned off by hand", session("x11", "", ":0", "", "off"), FocusBackend::None},
        {"a name that is no backend", session("x11", "", ":0", "", "mutter"), FocusBackend::X11},
    };
    for (const SessionCase& c : cases)
        EXPECT_EQ(chooseFocusBackend(c.facts), c.expected) << c.what;

    // On Windows the facts give the Windows watcher unless it is turned off by hand.
    SessionFacts windows;
    windows.windows = true;
    EXPECT_EQ(chooseFocusBackend(windows), FocusBackend::Windows);
    windows.chosen = "off";
    EXPECT_EQ(chooseFocusBackend(windows), FocusBackend::None);
}

TEST(FocusSession, EachBackendsNameNamesIt)
{
    // focusBackendName and focusBackendNamed undo each other for every backend. Lookup by name
    // ignores case, and an empty or unknown name gives no backend.
    for (const FocusBackend backend : {FocusBackend::None, FocusBackend::X11, FocusBackend::Wlroots,
                                       FocusBackend::Gnome, FocusBackend::Kde, FocusBackend::Windows})
        EXPECT_EQ(focusBackendNamed(focusBackendName(backend)), backend) << focusBackendName(backend);
    EXPECT_EQ(focusBackendName(FocusBackend::Wlroots), "wlroots");
    EXPECT_EQ(focusBackendNamed("Off"), FocusBackend::None);
    EXPECT_EQ(focusBackendNamed(""), std::nullopt);
    EXPECT_EQ(focusBackendNamed("x1"), std::nullopt);
}

} // namespace
