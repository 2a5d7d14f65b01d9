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
// link is written through to the file it names (which is created when the
// link dangles). An existing target the user may not write is refused with
// errc::permission_denied, as the shell's redirection would; one that is
// replaced keeps its owner, group and mode (a save that could not keep them
// fails). A target that exists and is not a regular file is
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

// The file a save of `target` replaces: symbolic links followed, a dangling
// one included, to the path that is not a link. Empty with `error` set for a
// loop of links or a link that cannot be read.
std::filesystem::path finalTargetOf(const std::filesystem::path& target, std::error_code& error);

enum class WriteError
{
    NotRegularFile = 1,
};
const std::error_category& writeErrorCategory();
std::error_code make_error_code(WriteError error);

// The writer's temporary file for `targetName` (a file name, no folder):
// ".<name>.tesmarin-<process>-<serial>", with at most the first 32 characters
// of the name, so that a target of the longest name a folder allows has a
// temporary file too.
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
