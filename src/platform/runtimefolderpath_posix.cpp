#include "platform/runtimefolderpath.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tesmarin::platform {

namespace {

bool isPrivateFolder(const struct stat& info)
{
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

} // namespace

std::filesystem::path userRuntimeFolderPath()
{
    // The session's runtime folder may be reached through a link; what counts
    // is the folder it leads to.
    const char* session = std::getenv("XDG_RUNTIME_DIR");
    struct stat info
    {
    };
    if (session && session[0] == '/' && ::stat(session, &info) == 0 && isPrivateFolder(info))
        return session;

    // In the shared temporary folder the name may already be taken by someone
    // else: a link or a folder of another user is refused, never followed.
    std::error_code error;
    std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    if (error)
        temp = "/tmp";
    const std::filesystem::path fallback = temp / ("tesmarin-" + std::to_string(::geteuid()));
    if (::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    if (::lstat(fallback.c_str(), &info) != 0 || !isPrivateFolder(info))
        return {};
    return fallback;
}

} // namespace tesmarin::platform
