/*
 * Keeps one lock per lock file for the whole process and shares it among every FileLock on the
 * same file. A registry, guarded by one mutex, maps each "<resolved path>.lock" to a weak
 * reference to the shared Hold. acquire either reuses a live Hold or asks the system part for a
 * new one and then locks the file's contents. release drops this object's share, and
 * followReplacement relocks the contents for a Hold already taken. The last share to go runs the
 * Hold's destructor, which removes the lock file.
 */
#include "model/filelock.h"
#include "model/filelock_system.h"

#include <map>
#include <mutex>
#include <system_error>

namespace tesmarin::model {

namespace {

struct Registry
{
    std::mutex mutex;
    // Entries are weak so that the last FileLock to let go destroys the Hold; release prunes
    // expired entries and the failing paths of acquire erase theirs.
    std::map<std::filesystem::path, std::weak_ptr<FileLock::Hold>> holds; // by lock file path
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
    // Resolving symbolic links makes a relative name and a link to the same file reach the same
    // lock file; a path that cannot be resolved falls back to an absolute one.
    std::filesystem::path resolved = std::filesystem::weakly_canonical(file, code);
    if (code)
        resolved = std::filesystem::absolute(file, code);
    std::filesystem::path lockFile = resolved;
    lockFile += ".lock";

    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // operator[] inserts an empty entry when none exists, which is why every path that ends
    // without a Hold erases it again. A live entry means another FileLock of this process already
    // holds the file, so it is shared, not taken again.
    if (auto held = r.holds[lockFile].lock()) {
        m_hold = std::move(held);
        m_file = file;
        return true;
    }
    for (int round = 0; round < kAcquireRounds; ++round) {
        std::shared_ptr<Hold> hold;
        std::string reason;
        switch (detail::tryLockFile(lockFile, hold, reason)) {
        case detail::LockAttempt::Held:
            // When the contents are refused, the local hold is dropped on return, and its
            // destructor removes the lock file just taken.
            if (const auto contents = detail::lockContents(*hold, file, reason);
                contents != detail::LockAttempt::Held) {
                error = contents == detail::LockAttempt::InUse
                            ? file.string() + " is in use by " + reason
                            : "cannot lock " + file.string() + ": " + reason;
                r.holds.erase(lockFile);
                return false;
            }
            r.holds[lockFile] = hold;
            m_hold = std::move(hold);
            m_file = file;
            return true;
        // No Hold is kept, so isHeld() stays false and a later followReplacement returns true at
        // once.
        case detail::LockAttempt::NotNeeded:
            r.holds.erase(lockFile);
            return true;
        case detail::LockAttempt::InUse:
            error = file.string() + " is in use by " + reason;
            r.holds.erase(lockFile);
            return false;
        case detail::LockAttempt::Failed:
            error = "cannot lock " + file.string() + ": " + reason;
            r.holds.erase(lockFile);
            return false;
        case detail::LockAttempt::Retry:
            break;
        }
    }
    error = "cannot lock " + file.string() + ": its lock file keeps changing";
    r.holds.erase(lockFile);
    return false;
}

void FileLock::release()
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (!m_hold)
        return;
    // The reset runs under the mutex, so the Hold's destructor finishes removing the lock file
    // before any other acquire in this process can look the path up.
    m_hold.reset(); // the last user's Hold removes the file
    std::erase_if(r.holds, [](const auto& entry) { return entry.second.expired(); });
}

bool FileLock::followReplacement(std::string& error)
{
    std::lock_guard lock(registry().mutex);
    if (!m_hold)
        return true;
    std::string reason;
    // The contents lock belongs to the shared Hold, so every FileLock of this process on that file
    // follows the replacement together.
    const auto contents = detail::lockContents(*m_hold, m_file, reason);
    if (contents == detail::LockAttempt::Held)
        return true;
    error = contents == detail::LockAttempt::InUse ? m_file.string() + " is in use by " + reason
                                                   : "cannot lock " + m_file.string() + ": " + reason;
    return false;
}

std::string describeProcess(long pid)
{
    // Zero comes from a lock whose holder the system does not report. A pid of 42 with no known
    // program name gives "process 42".
    if (pid <= 0)
        return "another process";
    std::string text = "process " + std::to_string(pid);
    if (const std::string name = detail::processName(pid); !name.empty())
        text += " (" + name + ")";
    return text;
}

} // namespace tesmarin::model
