/*
 * Holds the instance lock as a named mutex: acquire() first opens an existing mutex and otherwise
 * creates one, and release() closes the handle. The mutex exists only while some process has a
 * handle to it, so no stale lock outlives its holders.
 */
#include "platform/instancelock.h"

#include <windows.h>

namespace tesmarin::platform {

InstanceLock::InstanceLock(const QString& name) : m_location(name) {}

// Mutex names are not files: the folder has no meaning here.
InstanceLock::InstanceLock(const QString& /*folder*/, const QString& name) : m_location(name) {}

InstanceLock::~InstanceLock()
{
    release();
}

LockState InstanceLock::acquire()
{
    // A second acquire() returns the state it already has, and an empty name leaves the state at
    // None.
    if (m_state != LockState::None || m_location.isEmpty())
        return m_state;
    const std::wstring name = m_location.toStdWString();
    HANDLE mutex = ::OpenMutexW(MUTEX_ALL_ACCESS, FALSE, name.c_str());
    if (mutex) {
        m_handle = reinterpret_cast<qintptr>(mutex);
        m_state = LockState::OpenedExisting;
        return m_state;
    }
    // TRUE asks for initial ownership, which is granted only when this call really creates the
    // mutex.
    mutex = ::CreateMutexW(nullptr, TRUE, name.c_str());
    if (!mutex)
        return m_state;
    m_handle = reinterpret_cast<qintptr>(mutex);
    // Created meanwhile by another process: ownership was not granted.
    m_state = ::GetLastError() == ERROR_ALREADY_EXISTS ? LockState::OpenedExisting : LockState::Created;
    return m_state;
}

void InstanceLock::release()
{
    if (m_state == LockState::None)
        return;
    ::CloseHandle(reinterpret_cast<HANDLE>(m_handle));
    // Resetting both fields lets acquire() run again and makes a second release() do nothing.
    m_handle = -1;
    m_state = LockState::None;
}

} // namespace tesmarin::platform
