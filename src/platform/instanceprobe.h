#pragma once

#include <vector>

namespace tesmarin::platform {

// Whether the program runs for this user: some process holds its instance
// lock (platform/instancelock.h). A lock left behind by a process that died
// does not count. Standard C++ and the OS: tools without Qt ask it too.
struct InstanceProbe
{
    bool running = false;
    std::vector<long> holders; // the processes holding it, where the system tells
};

InstanceProbe probeInstance();

} // namespace tesmarin::platform
