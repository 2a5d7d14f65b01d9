#pragma once

// Automatic backups: before a restore overwrites the keyboard's three profiles
// and macros, what the keyboard held is kept as a profile file in the user's
// data folder, so that a restore the user regrets, or one cut off half way
// (a host killed while it sends), can be undone. The last few are kept, each
// named by the time it was made.
//
// Runs on the caller's thread (the flow's); no exception leaves these
// functions.

#include "device/keymapcodec.h"
#include "model/profileimage.h"
#include "storage/profilepaths.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace tesmarin::storage {

inline constexpr std::size_t kKeptAutoBackups = 5;

struct AutoBackup
{
    bool tried = false;         // a restore went as far as keeping one
    std::filesystem::path path; // empty when none was kept
    std::error_code error;      // why not, when the keyboard was read but the file not written
};

// Reads the keyboard (downloadKeeping, with `keeper` the working copy) and writes what it holds into
// `folder` (created when missing) as "keyboard-YYYYMMDD-HHMMSS.tsm" of the
// local time `now` ("-2", "-3", ... for more within one second), then removes the oldest automatic backups
// beyond kKeptAutoBackups; other files in the folder are left alone. A
// keyboard that cannot be read gives an empty path and no error code: there
// is nothing to keep, and the restore that follows fails the same way.
AutoBackup keepAutoBackup(const device::CodecContext& context, const std::filesystem::path& folder,
                          const std::filesystem::path& keeper,
                          std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// A record of profiles 0-2 that plays a macro the image does not hold.
struct MissingMacro
{
    int profile;
    int record;
    std::uint32_t macroId;
};

// Records that point at macros the image lacks: a keyboard left so (a restore
// cut off between its macros and its key maps) plays nothing on those keys.
std::vector<MissingMacro> missingMacros(const model::ProfileImage& image);

} // namespace tesmarin::storage
