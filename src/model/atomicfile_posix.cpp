#include "model/atomicfile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tesmarin::model {

namespace {

constexpr int kTempNameAttempts = 100;

std::atomic<unsigned> g_tempCounter{0};

int openTempFile(const std::filesystem::path& folder, const std::filesystem::path& name,
                 std::filesystem::path& tempPath)
{
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        tempPath =
            folder / tempFileName(name, static_cast<unsigned long>(::getpid()), g_tempCounter.fetch_add(1));
        // 0666 lets the umask decide, as for any other new file of the user.
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

std::error_code lastError()
{
    return {errno, std::generic_category()};
}

bool writeAll(int fd, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes = bytes.subspan(std::size_t(written));
    }
    return true;
}

// The replacement is the same file to everyone: owner and group first (a
// change of owner clears the set-id bits), then the mode.
bool keepOwnerAndMode(int fd, const struct stat& existing)
{
    struct stat made;
    if (::fstat(fd, &made) != 0)
        return false;
    if ((made.st_uid != existing.st_uid || made.st_gid != existing.st_gid) &&
        ::fchown(fd, existing.st_uid, existing.st_gid) != 0)
        return false;
    return ::fchmod(fd, existing.st_mode & 07777) == 0;
}

} // namespace

bool writePiecesAtomically(const std::filesystem::path& target,
                           std::span<const std::span<const std::uint8_t>> pieces, std::error_code& error)
{
    const std::filesystem::path finalPath = finalTargetOf(target, error);
    if (error)
        return false;
    std::filesystem::path folder = finalPath.parent_path();
    if (folder.empty())
        folder = ".";
    const std::filesystem::path name = finalPath.filename();
    if (name.empty()) {
        error = std::make_error_code(std::errc::is_a_directory);
        return false;
    }
    // Renaming over a device node, a pipe or a socket would replace it with a
    // plain file; a folder cannot take the data either.
    struct stat existing;
    const bool exists = ::stat(finalPath.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        error = S_ISDIR(existing.st_mode) ? std::make_error_code(std::errc::is_a_directory)
                                          : make_error_code(WriteError::NotRegularFile);
        return false;
    }
    // The rename needs only the folder's permission; the file's own is the
    // user's word on whether it may be changed.
    if (exists && ::faccessat(AT_FDCWD, finalPath.c_str(), W_OK, AT_EACCESS) != 0) {
        error = lastError();
        return false;
    }
    removeStaleTempFiles(folder);

    std::filesystem::path tempPath;
    const int fd = openTempFile(folder, name, tempPath);
    if (fd < 0) {
        error = lastError();
        return false;
    }

    bool ok = std::all_of(pieces.begin(), pieces.end(), [fd](auto piece) { return writeAll(fd, piece); });
    if (ok && exists)
        ok = keepOwnerAndMode(fd, existing);
    // The data reaches the disk before the rename, so a crash leaves the old
    // file or the new one whole, never an empty one. The folder is not
    // flushed: after a crash the old file may come back, which is harmless.
    ok = ok && ::fsync(fd) == 0;
    if (!ok)
        error = lastError();
    if (::close(fd) != 0 && ok) {
        error = lastError();
        ok = false;
    }
    if (ok && ::rename(tempPath.c_str(), finalPath.c_str()) != 0) {
        error = lastError();
        ok = false;
    }
    if (!ok)
        ::unlink(tempPath.c_str());
    return ok;
}

} // namespace tesmarin::model
