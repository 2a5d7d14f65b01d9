#pragma once

// Profile files (".tsm"): the profile image written to disk, in three parts
// without gaps: block 1 (32832 bytes: header, device block, 2048 records),
// macroCount macro records of 16512 bytes, and a string area of stringBytes
// bytes holding the UTF-16 texts of the launch-program and text-block records
// in record order, each NUL-terminated at an even offset that the record's
// value names.
//
// Everything here runs on the caller's thread and reports failures as result
// values; no exception leaves these functions. Functions that take the edit
// image expect the caller to hold ImageLock.

#include "model/profileimage.h"
#include "storage/profilepaths.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>
#include <vector>

namespace tesmarin::storage {

// Results of validateProfileFile.
enum ProfileFileResult : int
{
    ProfileFileValid = 1,
    ProfileFileInvalid = 0, // absent, unusable or invalid
    ProfileFileCannotOpen = -2,
    ProfileFileOutOfMemory = -3,
};

// The outcome of checking a file, in the order the checks run.
enum class ProfileFileCheck
{
    Valid,
    Absent,
    CannotOpen,
    OutOfMemory,
    BadFileSize, // under 32832 bytes, or 4 GiB or more
    // The header errors, which the user is told about:
    BadMagic,
    BadHeaderSize,
    BadFormatVersion,
    BadTotalSize,
    BadRecordCount,
    TooManyMacros,
    BadHeaderFlag,
    BadHeaderSum,
};

int resultOf(ProfileFileCheck check);
bool isFormatError(ProfileFileCheck check);

// What validateProfileFile tells the user through the layer above.
class ProfileFileView
{
public:
    virtual ~ProfileFileView() = default;
    // The file at path failed the header check. Called on the validating
    // thread before validateProfileFile returns. The GUI shows the language
    // text "PROFILE_FORMAT_ERROR" used as a format with the path; reason is
    // for tools that say more.
    virtual void showFormatError(const std::filesystem::path& path, ProfileFileCheck reason) = 0;
};

// The header check of the file's bytes, without the file-level outcomes.
ProfileFileCheck checkProfileBytes(std::span<const std::uint8_t> bytes);
// Opens the file for reading only, so a read-only backup can be restored.
ProfileFileCheck checkProfileFile(const std::filesystem::path& path);
// checkProfileFile, telling view about header errors. Returns a ProfileFileResult;
// outcome, when given, receives the detailed check.
int validateProfileFile(const std::filesystem::path& path, ProfileFileView& view,
                        ProfileFileCheck* outcome = nullptr);

// Replaces the image's blocks with the file's content, overwriting the old
// ones in their storage (nothing of them stays). The header is not checked:
// callers that take files from the user validate them first. Whatever the
// bytes say, nothing is read outside them: missing bytes read as zero, more
// than 100 macros are cut to 100 and more than 2000 events to 2000, a name to
// 249 characters, and a text whose offset lies outside the string area or
// that has no terminator inside it leaves an empty slot. Returns 1, or 0 when
// memory ran short (the image then holds what was read so far).
int loadProfileBytes(std::span<const std::uint8_t> bytes, model::ProfileImage& image);
// Opens the file for reading only. Returns 0, leaving the image untouched,
// when the file is absent or cannot be read.
int loadProfileFile(const std::filesystem::path& path, model::ProfileImage& image);

// The file's bytes for the image. Rewrites the image's header from its macro
// count and stringBytes and stores the text offsets in its records. Empty
// when the image has no block 1, the file would reach 4 GiB or memory is short.
std::vector<std::uint8_t> profileFileBytes(model::ProfileImage& image);
// Writes the image to path (replacing it whole or not at all). Returns 1 or
// 0; `error` says why it failed.
int writeProfileFile(const std::filesystem::path& path, model::ProfileImage& image);
int writeProfileFile(const std::filesystem::path& path, model::ProfileImage& image, std::error_code& error);
// writeProfileFile to the working copy, only when the working copy exists.
int saveWorkingCopy(model::ProfileImage& image,
                    const DocumentsFolder& documents = documentsFolderFromEnvironment);
// Writes a 32832-byte default image to path. Returns 1 or 0; `error` says
// why it failed.
int createDefaultProfileFile(const std::filesystem::path& path);
int createDefaultProfileFile(const std::filesystem::path& path, std::error_code& error);

} // namespace tesmarin::storage
