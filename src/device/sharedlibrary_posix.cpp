/*
 * POSIX version built on dlopen/dlsym. A failed open keeps dlerror's text. The executable folder
 * comes from _NSGetExecutablePath on Apple and from /proc/self/exe elsewhere.
 */
#include "device/sharedlibrary.h"

#include <dlfcn.h>
#include <system_error>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

namespace tesmarin::device {

bool SharedLibrary::open(const std::filesystem::path& path)
{
    // RTLD_LOCAL: the library's own symbols never stand in for the program's.
    m_handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        // dlerror can return null, so a fixed text is used instead.
        const char* error = ::dlerror();
        m_error = error ? error : "unknown error";
    }
    return m_handle != nullptr;
}

void* SharedLibrary::symbol(const char* name) const
{
    // Without a handle it returns nullptr without calling dlsym.
    return m_handle ? ::dlsym(m_handle, name) : nullptr;
}

std::string SharedLibrary::fileName(std::string_view baseName)
{
#if defined(__APPLE__)
    return "lib" + std::string(baseName) + ".dylib";
#else
    return "lib" + std::string(baseName) + ".so";
#endif
}

std::filesystem::path SharedLibrary::executableDir()
{
#if defined(__APPLE__)
    char buffer[4096];
    // size goes in as the buffer's capacity. A non-zero result means the path did not fit, and an
    // empty path is returned.
    std::uint32_t size = sizeof buffer;
    if (_NSGetExecutablePath(buffer, &size) != 0)
        return {};
    std::error_code error;
    // canonical resolves symlinks and relative parts of the reported path.
    const auto path = std::filesystem::canonical(buffer, error);
#else
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
#endif
    // Any filesystem error gives an empty path instead of a partial one.
    return error ? std::filesystem::path() : path.parent_path();
}

} // namespace tesmarin::device
