/*
 * Windows version built on LoadLibraryExW and GetProcAddress. A failed open keeps only the numeric
 * GetLastError code. The executable folder comes from GetModuleFileNameW.
 */
#include "device/sharedlibrary.h"

#include <windows.h>

namespace tesmarin::device {

bool SharedLibrary::open(const std::filesystem::path& path)
{
    // LOAD_WITH_ALTERED_SEARCH_PATH: the library's own dependencies are looked
    // for beside it, not in the current folder.
    HMODULE module = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    m_handle = module;
    if (!module)
        m_error = "error " + std::to_string(::GetLastError());
    return module != nullptr;
}

void* SharedLibrary::symbol(const char* name) const
{
    if (!m_handle)
        return nullptr;
    // GetProcAddress returns a function pointer type, so it is reinterpret-cast to void*.
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(m_handle), name));
}

std::string SharedLibrary::fileName(std::string_view baseName)
{
    return std::string(baseName) + ".dll";
}

std::filesystem::path SharedLibrary::executableDir()
{
    wchar_t buffer[MAX_PATH * 4];
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer, DWORD(std::size(buffer)));
    // A length equal to the buffer size means the path was truncated, and 0 means failure; both
    // give an empty path.
    if (length == 0 || length >= std::size(buffer))
        return {};
    // The explicit length leaves out the terminating null.
    return std::filesystem::path(std::wstring(buffer, length)).parent_path();
}

} // namespace tesmarin::device
