/*
 * Builds the Windows focus watch for the Windows backend; every other backend gives nullptr on
 * this platform.
 */
#include "platform/focuswatch.h"
#include "platform/focuswatch_windows.h"

namespace tesmarin::platform {

std::unique_ptr<FocusWatch> createSystemFocusWatch(FocusBackend backend, QObject* parent)
{
    if (backend == FocusBackend::Windows)
        return std::make_unique<WindowsFocusWatch>(parent);
    return nullptr;
}

} // namespace tesmarin::platform
