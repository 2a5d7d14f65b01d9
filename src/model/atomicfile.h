#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>

namespace tesmarin::model {

// Writes bytes to a temporary file in the target's folder, flushes it to disk
// and renames it over the target, so the target is either left as it was or
// replaced whole: a failed write never empties or truncates it. A symbolic
// link is written through to the file it names; an existing target's
// permissions are kept. Returns false on any failure, with the temporary file
// removed and `error` saying what failed.
bool writeFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                         std::error_code& error);
bool writeFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

} // namespace tesmarin::model
