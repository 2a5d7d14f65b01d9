#include "platform/focuswatch.h"

namespace tesmarin::platform {

// macOS would follow the workspace's application-activated notification
// (the bundle id); not built yet.
std::unique_ptr<FocusWatch> createSystemFocusWatch(FocusBackend, QObject*)
{
    return nullptr;
}

} // namespace tesmarin::platform
