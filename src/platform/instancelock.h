#pragma once

// The instance lock "Tesmarin_Mutex_ZR404 104key". It exists while any
// process holds it. On Windows it is the named mutex itself; elsewhere a lock
// file in the user's runtime folder, on which every holder keeps a shared
// flock for as long as it holds it; the last holder to let go removes the file.
// A file left behind by a process that crashed still counts as an existing
// lock (as a mutex held by an unrelated process would) and is removed by the
// next holder that lets go last.

#include "platform/instancename.h"

#include <QString>

namespace tesmarin::platform {

enum class LockState
{
    None,           // not held: never acquired, released, or it could not be had
    Created,        // this process created it, owning it
    OpenedExisting, // it existed already; this process holds it without owning it
};

class InstanceLock
{
public:
    // folder: where the lock file lives (POSIX); the user's runtime folder by
    // default. Empty on Windows, where the name alone identifies the mutex.
    explicit InstanceLock(const QString& name = QString::fromLatin1(kInstanceLockName));
    InstanceLock(const QString& folder, const QString& name);
    ~InstanceLock();

    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Opens the lock when it exists, else creates it. None when neither works
    // (no private folder, or the name is taken by something that is no lock).
    LockState acquire();
    // Lets go of the lock; removes it when no other process holds it.
    void release();

    LockState state() const { return m_state; }
    // The lock file's path, or the mutex name on Windows.
    QString location() const { return m_location; }

private:
    QString m_location;
    LockState m_state = LockState::None;
    qintptr m_handle = -1; // file descriptor or mutex handle
};

} // namespace tesmarin::platform
