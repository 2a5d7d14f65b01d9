#pragma once

// Backup of the keyboard itself: its three key maps and its macros, read now,
// into a profile file (written atomically), with what only the program keeps
// (the G-key records, the texts) taken from `keeper`, the working copy. The
// command-line tool's backup and the session interface's; the window's
// Backup writes the edit image.
//
// Threads: the caller's; the command set serialises the traffic.

#include "device/keymapcodec.h"

#include <cstddef>
#include <filesystem>
#include <string>

namespace tesmarin::storage {

struct KeyboardBackup
{
    bool done = false;
    std::string message;    // why not, as the user reads it
    std::size_t macros = 0; // the macros written
};

KeyboardBackup backupKeyboard(const device::CodecContext& context, const std::filesystem::path& keeper,
                              const std::filesystem::path& file);

} // namespace tesmarin::storage
