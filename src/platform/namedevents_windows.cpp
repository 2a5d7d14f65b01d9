#include "platform/namedevents_os.h"

#include <windows.h>

namespace tesmarin::platform::os {

// Auto-reset, not signalled. Names are ASCII: widened byte by byte.
void* openNamedEvent(const std::string& name)
{
    const std::wstring wideName(name.begin(), name.end());
    return ::CreateEventW(nullptr, FALSE, FALSE, wideName.c_str());
}

// An event goes away with its last handle.
void closeNamedEvent(void* handle, const std::string& /*name*/)
{
    ::CloseHandle(static_cast<HANDLE>(handle));
}

} // namespace tesmarin::platform::os
