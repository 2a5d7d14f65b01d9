#include "model/filelock.h"
#include "model/filelock_system.h"

#include <cerrno>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tesmarin::model {

// One open lock file per file and process: a record lock belongs to the
// process, and closing any descriptor of the file would drop it.
struct FileLock::Hold
{
    std::filesystem::path path; // the lock file
    int fd = -1;
    int contentFd = -1; // the file itself; -1 while it does not exist

    ~Hold()
    {
        if (contentFd >= 0)
            ::close(contentFd);
        // Removed while still locked, so no newcomer takes a file that is
        // about to go; one that opened it before sees it is no longer named.
        ::unlink(path.c_str());
        ::close(fd);
    }
};

namespace {

std::string errorText(int code)
{
    return std::generic_category().message(code);
}

bool stillNamed(int fd, const std::filesystem::path& path)
{
    struct stat opened
    {
    };
    struct stat named
    {
    };
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

struct flock wholeFile(short type)
{
    struct flock lock
    {
    };
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return lock;
}

} // namespace

namespace detail {

LockAttempt tryLockFile(const std::filesystem::path& lockFile, std::shared_ptr<FileLock::Hold>& hold,
                        std::string& error)
{
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int code = errno;
        const std::string folder = lockFile.parent_path().string();
        if ((code == EACCES || code == EROFS) && ::access(folder.empty() ? "." : folder.c_str(), W_OK) != 0)
            return LockAttempt::NotNeeded;
        error = lockFile.string() + ": " + errorText(code);
        return LockAttempt::Failed;
    }
    struct flock lock = wholeFile(F_WRLCK);
    if (::fcntl(fd, F_SETLK, &lock) != 0) {
        const int code = errno;
        if (code != EACCES && code != EAGAIN) {
            error = lockFile.string() + ": " + errorText(code);
            ::close(fd);
            return LockAttempt::Failed;
        }
        struct flock holder = wholeFile(F_WRLCK);
        const long pid = ::fcntl(fd, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK ? holder.l_pid : 0;
        ::close(fd);
        error = describeProcess(pid);
        return LockAttempt::InUse;
    }
    if (!stillNamed(fd, lockFile)) {
        ::close(fd);
        return LockAttempt::Retry;
    }
    hold = std::make_shared<FileLock::Hold>();
    hold->path = lockFile;
    hold->fd = fd;
    return LockAttempt::Held;
}

// flock() rather than a record lock: it belongs to the open file, so the
// reads and saves of the file in this process (which open and close it) do
// not drop it.
LockAttempt lockContents(FileLock::Hold& hold, const std::filesystem::path& file, std::string& error)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int code = errno;
        if (code == ENOENT)
            return LockAttempt::Held;
        error = file.string() + ": " + errorText(code);
        return LockAttempt::Failed;
    }
    struct stat opened
    {
    };
    struct stat held
    {
    };
    if (hold.contentFd >= 0 && ::fstat(fd, &opened) == 0 && ::fstat(hold.contentFd, &held) == 0 &&
        opened.st_dev == held.st_dev && opened.st_ino == held.st_ino) {
        ::close(fd); // the same file: already locked
        return LockAttempt::Held;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        ::close(fd);
        if (code != EWOULDBLOCK) {
            error = file.string() + ": " + errorText(code);
            return LockAttempt::Failed;
        }
        error = describeProcess(0); // flock() does not say who
        return LockAttempt::InUse;
    }
    if (hold.contentFd >= 0)
        ::close(hold.contentFd);
    hold.contentFd = fd;
    return LockAttempt::Held;
}

std::string processName(long pid)
{
    // Linux names the program; elsewhere the id alone is given.
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

} // namespace detail

} // namespace tesmarin::model
