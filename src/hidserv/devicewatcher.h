#pragma once

#include <functional>
#include <memory>

namespace tesmarin::hidserv {

// Tells when HID devices may have come or gone, without busy polling: on
// Linux from inotify on /dev (hidraw nodes appearing, going, changing
// permissions), elsewhere by asking at most once a second. `changed` runs on
// the watcher's own thread; the receiver enumerates and compares.
class DeviceWatcher
{
public:
    virtual ~DeviceWatcher() = default;
    static std::unique_ptr<DeviceWatcher> create(std::function<void()> changed);
};

} // namespace tesmarin::hidserv
