#include "platform/instanceprobe.h"

#include "platform/instancename.h"
#include "platform/processlookup.h"

#include <windows.h>

namespace tesmarin::platform {

// The instance lock is a named mutex: it exists while a process holds it.
InstanceProbe probeInstance()
{
    InstanceProbe probe;
    HANDLE mutex = ::OpenMutexA(SYNCHRONIZE, FALSE, kInstanceLockName);
    if (mutex) {
        ::CloseHandle(mutex);
        probe.running = true;
        probe.holders = findProcesses("tesmarin");
    }
    return probe;
}

} // namespace tesmarin::platform
