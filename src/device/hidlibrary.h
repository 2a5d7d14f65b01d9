#pragma once

#include "device/deviceoptions.h"
#include "device/sharedlibrary.h"
#include "hidserv/hidserv.h"
#include "hidserv/hidservemulated.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tesmarin::device {

struct BindOutcome
{
    bool ok = false;
    std::string message; // what is missing, for the user, when !ok
};

// The bound HID service library: the twelve entries of the contract, either
// from a library loaded at run time or from a back end linked into the
// program (tests). Binding calls Init(0); destruction calls End().
class HidLibrary
{
public:
    HidLibrary() = default;
    ~HidLibrary();
    HidLibrary(const HidLibrary&) = delete;
    HidLibrary& operator=(const HidLibrary&) = delete;

    // "HidServ" or "HidServEmulated".
    static std::string_view baseName(HidLibraryKind kind);
    // Beside the executable, then <prefix>/lib/tesmarin/ (prefix = the executable's folder's parent).
    static std::vector<std::filesystem::path> defaultSearchDirs();

    // Loads the library from the first folder that has it, resolves the twelve
    // entries in the contract's order, opens the emulated keyboard's state file
    // for the emulated library, then Init(0).
    BindOutcome bind(const DeviceOptions& options, const std::vector<std::filesystem::path>& searchDirs);
    BindOutcome bind(const DeviceOptions& options) { return bind(options, defaultSearchDirs()); }
    // A back end linked into the program; Init(0) as for a loaded library.
    BindOutcome bind(const HidServEntries& entries);

    bool isBound() const { return m_bound; }
    // Why the emulated keyboard's state file does not hold its memory (its
    // last save failed); empty when it does, or for any other library.
    std::string emulatedSaveError() const;
    const HidServEntries& entries() const { return m_entries; }

    // The entry names in binding order.
    static const std::vector<const char*>& entryNames();

private:
    BindOutcome initialise(std::string_view name);

    SharedLibrary m_library;
    HidServEntries m_entries{};
    HidServEmulatedSaveErrorFn m_saveError = nullptr;
    bool m_bound = false;
};

} // namespace tesmarin::device
