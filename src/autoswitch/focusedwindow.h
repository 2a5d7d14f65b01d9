#pragma once

// What a focus watcher saw of the window in front: the names a rule can match
// and the title a title pattern looks at. A watcher fills what its desktop
// tells: a Wayland app id, an X11 WM_CLASS (instance and class), a Windows
// executable's file name. `seen` is false when nothing is focused or when the
// desktop hides the window (a locked screen, an elevated window): the profile
// then stays as it is.
// Standard C++ only.

#include <cstdint>
#include <string>

namespace tesmarin::autoswitch {

struct FocusedWindow
{
    bool seen = false;
    std::string appId;      // Wayland app id; on Windows the executable's file name
    std::string wmClass;    // X11 WM_CLASS class
    std::string wmInstance; // X11 WM_CLASS instance
    std::string title;      // may change while focused
    std::int64_t pid = 0;   // 0 when not known

    friend bool operator==(const FocusedWindow&, const FocusedWindow&) = default;
};

} // namespace tesmarin::autoswitch
