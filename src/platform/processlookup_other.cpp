#include "platform/processlookup.h"

namespace tesmarin::platform {

// No process table we read on this system yet: nothing is reported running.
std::vector<long> findProcesses(std::string_view)
{
    return {};
}

} // namespace tesmarin::platform
