#pragma once

namespace tesmarin::platform {

// The name of the program's instance lock (platform/instancelock.h).
constexpr char kInstanceLockName[] = "Tesmarin_Mutex_ZR404 104key";

} // namespace tesmarin::platform
