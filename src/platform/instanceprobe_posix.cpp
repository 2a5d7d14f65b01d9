#include "platform/instanceprobe.h"

#include "platform/instancename.h"
#include "platform/processlookup.h"
#include "platform/runtimefolderpath.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace tesmarin::platform {

namespace {

// The processes holding a lock on the file, from the kernel's lock table
// (Linux: /proc/locks, "1: FLOCK ADVISORY READ 4711 08:01:1234 0 EOF"); empty
// where there is no such table.
std::vector<long> lockHolders(const struct stat& file)
{
    char id[64];
    std::snprintf(id, sizeof id, "%02x:%02x:%llu", unsigned(major(file.st_dev)), unsigned(minor(file.st_dev)),
                  static_cast<unsigned long long>(file.st_ino));
    std::vector<long> holders;
    std::ifstream table("/proc/locks");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string number, type, advisory, mode, device;
        long pid = 0;
        if (line.find("->") != std::string::npos ||
            !(fields >> number >> type >> advisory >> mode >> pid >> device))
            continue;
        if (device == id && pid > 0)
            holders.push_back(pid);
    }
    return holders;
}

} // namespace

InstanceProbe probeInstance()
{
    InstanceProbe probe;
    const std::filesystem::path folder = userRuntimeFolderPath();
    if (folder.empty())
        return probe;
    const std::filesystem::path path = folder / kInstanceLockName;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return probe;
    // Every holder keeps a shared lock: an exclusive one is had only when
    // nobody holds it. Had for a moment, it keeps a starting program waiting
    // that moment, which it does anyway while another holder lets go.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        ::flock(fd, LOCK_UN);
    } else if (errno == EWOULDBLOCK) {
        probe.running = true;
        struct stat info
        {
        };
        if (::fstat(fd, &info) == 0)
            probe.holders = lockHolders(info);
        if (probe.holders.empty())
            probe.holders = findProcesses("tesmarin");
    }
    ::close(fd);
    return probe;
}

} // namespace tesmarin::platform
