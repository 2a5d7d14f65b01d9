#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tesmarin::device {

// A shared library loaded at run time. The library stays loaded for the rest
// of the process even after this object is gone: its threads may still be
// winding down, and the HID service library is never unloaded.
class SharedLibrary
{
public:
    SharedLibrary() = default;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Loads the file at `path` (no search of the system's library path).
    bool open(const std::filesystem::path& path);
    bool isOpen() const { return m_handle != nullptr; }
    // The address of an exported symbol, or nullptr.
    void* symbol(const char* name) const;
    // Why the last open failed.
    const std::string& errorText() const { return m_error; }

    // "HidServ" -> "libHidServ.so" / "HidServ.dll" / "libHidServ.dylib".
    static std::string fileName(std::string_view baseName);
    // The folder of the running executable (empty when it cannot be found).
    static std::filesystem::path executableDir();

private:
    void* m_handle = nullptr;
    std::string m_error;
};

} // namespace tesmarin::device
