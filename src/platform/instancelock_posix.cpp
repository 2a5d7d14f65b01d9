#include "platform/instancelock.h"

#include "platform/runtimefolder.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tesmarin::platform {

namespace {

// A holder letting go takes the lock exclusively for a moment to learn whether
// it is the last one; a newcomer waits that moment out.
constexpr int kHoldAttempts = 200;
constexpr auto kHoldRetryDelay = std::chrono::milliseconds(5);
// Each round loses only to a holder that removed the file meanwhile.
constexpr int kAcquireRounds = 20;

enum class Open
{
    Held,
    Absent,
    Failed,
};

bool holdShared(int fd)
{
    for (int attempt = 0; attempt < kHoldAttempts; ++attempt) {
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        std::this_thread::sleep_for(kHoldRetryDelay);
    }
    return false;
}

// Whether fd still is the file at path: the last holder may have removed it
// between our open and our flock.
bool stillNamed(int fd, const QByteArray& path)
{
    struct stat opened
    {
    };
    struct stat named
    {
    };
    return ::fstat(fd, &opened) == 0 && ::lstat(path.constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

Open hold(int fd, const QByteArray& path)
{
    if (!holdShared(fd)) {
        ::close(fd);
        return Open::Failed;
    }
    if (!stillNamed(fd, path)) {
        ::close(fd);
        return Open::Absent;
    }
    return Open::Held;
}

Open openExisting(const QByteArray& path, int& fd)
{
    fd = ::open(path.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? Open::Absent : Open::Failed;
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Open::Failed;
    }
    return hold(fd, path);
}

// Absent here means someone else created it first.
Open create(const QByteArray& path, int& fd)
{
    fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST ? Open::Absent : Open::Failed;
    return hold(fd, path);
}

} // namespace

InstanceLock::InstanceLock(const QString& name) : InstanceLock(userRuntimeFolder(), name) {}

InstanceLock::InstanceLock(const QString& folder, const QString& name)
    : m_location(folder.isEmpty() ? QString() : folder + name)
{
}

InstanceLock::~InstanceLock()
{
    release();
}

LockState InstanceLock::acquire()
{
    if (m_state != LockState::None || m_location.isEmpty())
        return m_state;
    const QByteArray path = QFile::encodeName(m_location);
    for (int round = 0; round < kAcquireRounds; ++round) {
        int fd = -1;
        Open result = openExisting(path, fd);
        if (result == Open::Held) {
            m_handle = fd;
            m_state = LockState::OpenedExisting;
            break;
        }
        if (result == Open::Failed)
            break;
        result = create(path, fd);
        if (result == Open::Held) {
            m_handle = fd;
            m_state = LockState::Created;
            break;
        }
        if (result == Open::Failed)
            break;
    }
    return m_state;
}

void InstanceLock::release()
{
    if (m_state == LockState::None)
        return;
    const int fd = int(m_handle);
    // Only the last holder gets the exclusive lock. Giving up the shared lock
    // first is fine: we are letting go anyway.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && stillNamed(fd, QFile::encodeName(m_location)))
        ::unlink(QFile::encodeName(m_location).constData());
    ::close(fd);
    m_handle = -1;
    m_state = LockState::None;
}

} // namespace tesmarin::platform
