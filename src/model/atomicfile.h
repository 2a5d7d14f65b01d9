#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>
#include <type_traits>

namespace tesmarin::model {

// Writes bytes to a temporary file in the target's folder, flushes it to disk
// and renames it over the target, so the target is either left as it was or
// replaced whole: a failed write never empties or truncates it. A symbolic
// link is written through to the file it names; an existing target's
// permissions are kept. A target that exists and is not a regular file is
// refused and left alone: a folder with errc::is_a_directory, a device, pipe
// or socket with WriteError::NotRegularFile. Returns false on any failure, with the
// temporary file removed and `error` saying what failed.
//
// Each save also removes the temporary files that a save killed in this
// folder left behind: files named as this writer names them, untouched for
// longer than kStaleTempAge.
bool writeFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                         std::error_code& error);
bool writeFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);
// The same for a file made of pieces, written one after the other: for bytes
// that lie in more than one place, without joining them first.
bool writePiecesAtomically(const std::filesystem::path& target,
                           std::span<const std::span<const std::uint8_t>> pieces, std::error_code& error);

enum class WriteError
{
    NotRegularFile = 1,
};
const std::error_category& writeErrorCategory();
std::error_code make_error_code(WriteError error);

// The writer's temporary file for `targetName` (a file name, no folder):
// ".<name>.tmp-<process>-<serial>".
std::filesystem::path tempFileName(const std::filesystem::path& targetName, unsigned long process,
                                   unsigned serial);
// True for a file name that tempFileName makes.
bool isTempFileName(const std::filesystem::path& fileName);

// Long enough that no live save (which flushes before it renames) still owns
// its temporary file.
inline constexpr std::chrono::seconds kStaleTempAge{60};
// Removes the writer's temporary files in `folder` (regular files only, not
// links) last written before `now - kStaleTempAge`. Best effort: errors are
// ignored, nothing else in the folder is touched.
void removeStaleTempFiles(
    const std::filesystem::path& folder,
    std::filesystem::file_time_type now = std::filesystem::file_time_type::clock::now());

} // namespace tesmarin::model

template <> struct std::is_error_code_enum<tesmarin::model::WriteError> : std::true_type
{
};
