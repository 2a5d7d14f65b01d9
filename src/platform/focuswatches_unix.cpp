/*
 * Chooses the focus watch for a Unix backend: X11 and Wlroots each get their own watcher, and any
 * other backend gets nullptr.
 */
#include "platform/focuswatch.h"
#include "platform/focuswatch_wlroots.h"
#include "platform/focuswatch_x11.h"

namespace tesmarin::platform {

std::unique_ptr<FocusWatch> createSystemFocusWatch(FocusBackend backend, QObject* parent)
{
    switch (backend) {
    case FocusBackend::X11:
        return std::make_unique<X11FocusWatch>(parent);
    case FocusBackend::Wlroots:
        return std::make_unique<WlrootsFocusWatch>(parent);
    default:
        return nullptr;
    }
}

} // namespace tesmarin::platform
