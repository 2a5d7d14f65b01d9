#pragma once

// The focus as a desktop's own integration pushes it (the session
// interface's WindowFocus): an app id, the X11 window class and the title,
// each a string that may be empty.
//   wm_class: instance and class joined by a line feed ("instance\nclass"),
//             or the class alone where the desktop does not tell the instance.
// Nothing focused is pushed as three empty strings; a window with neither
// app id nor class cannot be told apart from others and counts as not seen.
// The strings are outside input: each is cut to a bound, and ill-formed
// UTF-8 is replaced.
// Standard C++ only.

#include "autoswitch/focusedwindow.h"

#include <cstddef>
#include <string_view>

namespace tesmarin::autoswitch {

// Longest app id, class or instance kept, in bytes (no rule can name a longer one).
inline constexpr std::size_t kMaxPushedNameBytes = 512;

FocusedWindow pushedFocus(std::string_view appId, std::string_view wmClass, std::string_view title);

} // namespace tesmarin::autoswitch
