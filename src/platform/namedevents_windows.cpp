#include "platform/namedevents_os.h"

#include <windows.h>

namespace tesmarin::platform::os {

// Auto-reset, not signalled. Names are ASCII: widened byte by byte.
NamedEventHandle openNamedEvent(const std::string& name)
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
