#pragma once

#include <filesystem>

namespace tesmarin::platform {

// A folder only this user can enter: $XDG_RUNTIME_DIR when it is owned by this
// user and closed to everyone else, else <temp>/tesmarin-<uid> (created with
// mode 0700, refused when it is not ours or not private). Empty when no such
// folder can be had, and on Windows, whose named objects need no folder.
std::filesystem::path userRuntimeFolderPath();

} // namespace tesmarin::platform
