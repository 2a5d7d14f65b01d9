#include "model/filelock.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tesmarin::model {

// One open lock file per file and process: a record lock belongs to the
// process, and closing any descriptor of the file would drop it.
struct FileLock::Hold
{
    std::string path; // the lock file
    int fd = -1;

    ~Hold()
    {
        // Removed while still locked, so no newcomer takes a file that is
        // about to go; one that opened it before sees it is no longer named.
        ::unlink(path.c_str());
        ::close(fd);
    }
};

namespace {

struct Registry
{
    std::mutex mutex;
    std::map<std::string, std::weak_ptr<FileLock::Hold>> holds; // by lock file path
};

// Never destroyed: locks held by other objects with static lifetime (the
// emulated keyboard of the HID library) are let go after it would be.
Registry& registry()
{
    static Registry* const instance = new Registry;
    return *instance;
}

// A lock file removed by its last holder between our open and our lock is
// opened again; each round loses only to such a removal.
constexpr int kAcquireRounds = 20;

std::string errorText(int code)
{
    return std::generic_category().message(code);
}

bool stillNamed(int fd, const std::string& path)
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

enum class Outcome
{
    Held,
    InUse,
    Retry,
    NotNeeded,
    Failed,
};

Outcome tryLock(const std::string& path, int& fd, std::string& error)
{
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int code = errno;
        const std::string folder = std::filesystem::path(path).parent_path().string();
        if ((code == EACCES || code == EROFS) && ::access(folder.empty() ? "." : folder.c_str(), W_OK) != 0)
            return Outcome::NotNeeded;
        error = path + ": " + errorText(code);
        return Outcome::Failed;
    }
    struct flock lock = wholeFile(F_WRLCK);
    if (::fcntl(fd, F_SETLK, &lock) != 0) {
        const int code = errno;
        if (code != EACCES && code != EAGAIN) {
            error = path + ": " + errorText(code);
            ::close(fd);
            return Outcome::Failed;
        }
        struct flock holder = wholeFile(F_WRLCK);
        const long pid = ::fcntl(fd, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK ? holder.l_pid : 0;
        ::close(fd);
        error = describeProcess(pid);
        return Outcome::InUse;
    }
    if (!stillNamed(fd, path)) {
        ::close(fd);
        return Outcome::Retry;
    }
    return Outcome::Held;
}

} // namespace

FileLock::FileLock() = default;

FileLock::~FileLock()
{
    release();
}

bool FileLock::acquire(const std::filesystem::path& file, std::string& error)
{
    release();
    std::error_code code;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(file, code);
    if (code)
        resolved = std::filesystem::absolute(file, code);
    const std::string path = resolved.string() + ".lock";

    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (auto held = r.holds[path].lock()) {
        m_hold = std::move(held);
        return true;
    }
    for (int round = 0; round < kAcquireRounds; ++round) {
        int fd = -1;
        std::string reason;
        switch (tryLock(path, fd, reason)) {
        case Outcome::Held: {
            auto hold = std::make_shared<Hold>();
            hold->path = path;
            hold->fd = fd;
            r.holds[path] = hold;
            m_hold = std::move(hold);
            return true;
        }
        case Outcome::NotNeeded:
            r.holds.erase(path);
            return true;
        case Outcome::InUse:
            error = file.string() + " is in use by " + reason;
            r.holds.erase(path);
            return false;
        case Outcome::Failed:
            error = "cannot lock " + file.string() + ": " + reason;
            r.holds.erase(path);
            return false;
        case Outcome::Retry:
            break;
        }
    }
    error = "cannot lock " + file.string() + ": its lock file keeps changing";
    r.holds.erase(path);
    return false;
}

void FileLock::release()
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (!m_hold)
        return;
    const std::string path = m_hold->path;
    m_hold.reset(); // the last user's Hold removes the file
    if (auto it = r.holds.find(path); it != r.holds.end() && it->second.expired())
        r.holds.erase(it);
}

std::string describeProcess(long pid)
{
    if (pid <= 0)
        return "another process";
    std::string text = "process " + std::to_string(pid);
    // Linux names the program; elsewhere the id alone is given.
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    if (std::getline(comm, name) && !name.empty())
        text += " (" + name + ")";
    return text;
}

} // namespace tesmarin::model
