#pragma once

// Downloads that keep what only the program holds: the keyboard's key maps
// have no room for the G-key records, nor for the texts of launch-program
// and text-block records, so a download alone would lose them at every
// arrival and in every backup. The working copy is their keeper.
//
// Runs on the caller's thread; no exception leaves it.

#include "device/keymapcodec.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace tesmarin::storage {

// device::downloadImage, with the records the keyboard cannot hold taken from
// the profile file `keeper` (device::carryOverUnheldRecords). Without a
// usable keeper (none, absent, not a valid profile file) the download is
// returned as read.
std::optional<std::vector<std::uint8_t>> downloadKeeping(const device::CodecContext& context,
                                                         const std::filesystem::path& keeper);

} // namespace tesmarin::storage
