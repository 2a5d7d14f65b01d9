#include "model/atomicfile.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <system_error>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace tesmarin::model {

namespace {

constexpr int kTempNameAttempts = 100;
// WriteFile takes a 32-bit length; larger buffers go in pieces.
constexpr std::size_t kMaxWriteChunk = 1u << 30;

std::atomic<unsigned> g_tempCounter{0};

// A file no other process may open until it is closed; CREATE_NEW refuses a
// name that exists, so a leftover temporary file is never reused.
HANDLE openTempFile(const std::filesystem::path& folder, const std::filesystem::path& name,
                    std::filesystem::path& tempPath)
{
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        tempPath = folder / tempFileName(name, ::GetCurrentProcessId(), g_tempCounter.fetch_add(1));
        const HANDLE file = ::CreateFileW(tempPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    return INVALID_HANDLE_VALUE;
}

bool writeAll(HANDLE file, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min(bytes.size(), kMaxWriteChunk));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0)
            return false;
        bytes = bytes.subspan(written);
    }
    return true;
}

// False for a target that exists and is not a file on a disk: a device or pipe
// name ("NUL", "\\.\pipe\..."), which a rename would shadow or
// which cannot take the data. Opening with no access rights reads nothing
// from a device and changes nothing.
bool isFileOrAbsent(const std::filesystem::path& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return true;
    const HANDLE file = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return true; // the rename below says why it cannot go on
    const bool onDisk = ::GetFileType(file) == FILE_TYPE_DISK;
    ::CloseHandle(file);
    return onDisk;
}

// An existing target is replaced by ReplaceFileW, which keeps its attributes,
// security descriptor and creation time (what "permissions kept" means here);
// a new one is moved into place. MOVEFILE_WRITE_THROUGH returns only once the
// rename is on disk.
bool moveIntoPlace(const std::filesystem::path& tempPath, const std::filesystem::path& finalPath)
{
    if (::GetFileAttributesW(finalPath.c_str()) != INVALID_FILE_ATTRIBUTES &&
        ::ReplaceFileW(finalPath.c_str(), tempPath.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                       nullptr))
        return true;
    // No target yet, or one ReplaceFileW cannot take (another volume's
    // junction, a file system without its support): the temporary file is
    // still there under its own name and the target is unchanged.
    return ::MoveFileExW(tempPath.c_str(), finalPath.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

} // namespace

bool writePiecesAtomically(const std::filesystem::path& target,
                           std::span<const std::span<const std::uint8_t>> pieces, std::error_code& error)
{
    // Every failure below leaves the system's last error, which says why.
    const auto failed = [&error] {
        error = std::error_code(int(::GetLastError()), std::system_category());
        return false;
    };
    const std::filesystem::path finalPath = finalTargetOf(target, error);
    if (error)
        return false;
    std::filesystem::path folder = finalPath.parent_path();
    if (folder.empty())
        folder = L".";
    const std::filesystem::path name = finalPath.filename();
    if (name.empty()) {
        error = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    if (const DWORD attributes = ::GetFileAttributesW(finalPath.c_str());
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = std::make_error_code(std::errc::is_a_directory);
        return false;
    }
    if (!isFileOrAbsent(finalPath)) {
        error = make_error_code(WriteError::NotRegularFile);
        return false;
    }
    // ReplaceFileW would take a read-only file's place; the attribute is the
    // user's word that it stays.
    if (const DWORD attributes = ::GetFileAttributesW(finalPath.c_str());
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        error = std::make_error_code(std::errc::permission_denied);
        return false;
    }
    removeStaleTempFiles(folder);

    std::filesystem::path tempPath;
    const HANDLE file = openTempFile(folder, name, tempPath);
    if (file == INVALID_HANDLE_VALUE)
        return failed();

    // The data reaches the disk before the rename, so a crash leaves the old
    // file or the new one whole, never an empty one.
    bool ok =
        std::all_of(pieces.begin(), pieces.end(), [file](auto piece) { return writeAll(file, piece); }) &&
        ::FlushFileBuffers(file) != 0;
    ok = (::CloseHandle(file) != 0) && ok;
    ok = ok && moveIntoPlace(tempPath, finalPath);
    if (!ok) {
        failed();
        ::DeleteFileW(tempPath.c_str());
    }
    return ok;
}

} // namespace tesmarin::model
