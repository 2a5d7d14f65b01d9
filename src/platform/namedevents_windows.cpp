#include "platform/namedevents_os.h"

#include <windows.h>

namespace tesmarin::platform::os {

// Auto-reset, not signalled. Names are ASCII: widened byte by byte.
// Names without a namespace are the session's own.
std::string systemName(const std::string& name)
{
    return name;
}

// An event another process still has open cannot be made afresh; one whose
// holders have all ended is gone already.
NamedEventHandle openNamedEvent(const std::string& name, bool /*replace*/)
{
    const std::wstring wideName(name.begin(), name.end());
    HANDLE event = ::CreateEventW(nullptr, FALSE, FALSE, wideName.c_str());
    return {event, event != nullptr && ::GetLastError() != ERROR_ALREADY_EXISTS};
}

// An event goes away with its last handle, whoever made it.
void closeNamedEvent(void* handle, const std::string& /*name*/, bool /*created*/)
{
    ::CloseHandle(static_cast<HANDLE>(handle));
}

} // namespace tesmarin::platform::os
