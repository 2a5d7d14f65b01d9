#include "platform/foregroundhook.h"

namespace tesmarin::platform {

// Only Windows has the hook.
ForegroundHook::~ForegroundHook() = default;

bool ForegroundHook::start(Listener)
{
    return false;
}

void ForegroundHook::stop() {}

void ForegroundHook::tellForeground() {}

} // namespace tesmarin::platform
