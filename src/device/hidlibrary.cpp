/*
 * Binds the twelve entry points of the HID service contract. It either loads a shared library
 * found in search folders and resolves each entry by name, or takes a table of functions linked
 * into the program. Resolved entries are committed only when all are present, and the binding
 * counts as done only after Init(0) succeeds. For the emulated library, binding also opens its
 * state file and keeps the optional save-error entry for later queries.
 */
#include "device/hidlibrary.h"

#include "hidserv/hidservemulated.h"

#include <array>
#include <cstring>
#include <system_error>

namespace tesmarin::device {

namespace {

// Entry names and where each lands in HidServEntries, in binding order.
template <typename Fn> void assignEntry(Fn& slot, void* address)
{
    // Converts the resolved symbol address to the slot's function pointer type.
    slot = reinterpret_cast<Fn>(address);
}

void assignByIndex(HidServEntries& entries, std::size_t index, void* address)
{
    // The index is a position in entryNames, so both lists must keep the same order; an index past
    // the last leaves the table unchanged.
    switch (index) {
    case 0:
        assignEntry(entries.Debug, address);
        break;
    case 1:
        assignEntry(entries.Init, address);
        break;
    case 2:
        assignEntry(entries.End, address);
        break;
    case 3:
        assignEntry(entries.RequestGetDeviceCount, address);
        break;
    case 4:
        assignEntry(entries.DeleteRequestFromUnitId, address);
        break;
    case 5:
        assignEntry(entries.DeleteRequestFromHandle, address);
        break;
    case 6:
        assignEntry(entries.RequestWrite, address);
        break;
    case 7:
        assignEntry(entries.RequestWriteOne, address);
        break;
    case 8:
        assignEntry(entries.RequestStatusWrite, address);
        break;
    case 9:
        assignEntry(entries.RequestStatusGet, address);
        break;
    case 10:
        assignEntry(entries.RequestAsyncRead, address);
        break;
    case 11:
        assignEntry(entries.RequestStatusSetFeature, address);
        break;
    default:
        break;
    }
}

bool allEntriesSet(const HidServEntries& e)
{
    // A linked back end must supply every entry, since callers invoke entries() without testing
    // them for null.
    return e.Debug && e.Init && e.End && e.RequestGetDeviceCount && e.DeleteRequestFromUnitId &&
           e.DeleteRequestFromHandle && e.RequestWrite && e.RequestWriteOne && e.RequestStatusWrite &&
           e.RequestStatusGet && e.RequestAsyncRead && e.RequestStatusSetFeature;
}

} // namespace

const std::vector<const char*>& HidLibrary::entryNames()
{
    static const std::vector<const char*> names = {
        "Debug",
        "Init",
        "End",
        "RequestGetDeviceCount",
        "DeleteRequestFromUnitId",
        "DeleteRequestFromHandle",
        "RequestWrite",
        "RequestWriteOne",
        "RequestStatusWrite",
        "RequestStatusGet",
        "RequestAsyncRead",
        "RequestStatusSetFeature",
    };
    return names;
}

HidLibrary::~HidLibrary()
{
    // End() is called only when Init succeeded.
    if (m_bound)
        m_entries.End();
}

std::string_view HidLibrary::baseName(HidLibraryKind kind)
{
    return kind == HidLibraryKind::Emulated ? "HidServEmulated" : "HidServ";
}

std::vector<std::filesystem::path> HidLibrary::defaultSearchDirs()
{
    // Example: an executable in prefix/bin yields prefix/bin and prefix/lib/tesmarin. With its
    // folder unknown the list is empty, and bind reports that no folder was searched.
    const std::filesystem::path exeDir = SharedLibrary::executableDir();
    if (exeDir.empty())
        return {};
    return {exeDir, exeDir.parent_path() / "lib" / "tesmarin"};
}

BindOutcome HidLibrary::bind(const DeviceOptions& options,
                             const std::vector<std::filesystem::path>& searchDirs)
{
    // One binding per object; a second call leaves the first intact.
    if (m_bound)
        return {false, "the HID service library is already bound"};
    const std::string fileName = SharedLibrary::fileName(baseName(options.library));

    std::filesystem::path found;
    std::string searched;
    for (const auto& dir : searchDirs) {
        const auto candidate = dir / fileName;
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error)) {
            found = candidate;
            break;
        }
        // Collects each folder that lacked the file, for the error message.
        searched += (searched.empty() ? "" : ", ") + dir.string();
    }
    if (found.empty())
        return {false, "the HID service library " + fileName + " is missing (looked in: " +
                           (searched.empty() ? std::string("no folder") : searched) + ")"};
    if (!m_library.open(found))
        return {false,
                "the HID service library " + found.string() + " cannot be loaded: " + m_library.errorText()};

    // Entries go into a local table first, so a missing symbol leaves m_entries as it was.
    HidServEntries entries{};
    const auto& names = entryNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        void* address = m_library.symbol(names[i]);
        if (!address)
            return {false, "the HID service library " + found.string() + " has no entry '" + names[i] + "'"};
        assignByIndex(entries, i, address);
    }

    if (options.library == HidLibraryKind::Emulated) {
        auto open = reinterpret_cast<HidServEmulatedOpenFn>(m_library.symbol(HIDSERV_EMULATED_OPEN_ENTRY));
        if (!open)
            return {false, "the HID service library " + found.string() + " has no entry '" +
                               HIDSERV_EMULATED_OPEN_ENTRY + "'"};
        std::array<char, 512> error{};
        // The library fills `error` on failure; its last byte is forced to zero so the message
        // ends even when truncated.
        if (open(options.stateFile.c_str(), error.data(), std::uint32_t(error.size())) <= 0) {
            error.back() = '\0';
            return {false, "the emulated keyboard cannot start: " + std::string(error.data())};
        }
        // Stays null when the library lacks this entry; emulatedSaveError then reports nothing.
        m_saveError =
            reinterpret_cast<HidServEmulatedSaveErrorFn>(m_library.symbol(HIDSERV_EMULATED_SAVE_ERROR_ENTRY));
    }
    m_entries = entries;
    return initialise(found.string());
}

std::string HidLibrary::emulatedSaveError() const
{
    if (!m_saveError)
        return {};
    std::array<char, 512> error{};
    // A positive result means the last save succeeded, so there is nothing to report.
    if (m_saveError(error.data(), std::uint32_t(error.size())) > 0)
        return {};
    error.back() = '\0';
    return error.data();
}

BindOutcome HidLibrary::bind(const HidServEntries& entries)
{
    if (m_bound)
        return {false, "the HID service library is already bound"};
    if (!allEntriesSet(entries))
        return {false, "the linked HID service back end lacks an entry"};
    m_entries = entries;
    return initialise("linked into the program");
}

BindOutcome HidLibrary::initialise(std::string_view name)
{
    // Init(0) must return a positive value; zero or negative counts as failure.
    const std::int32_t result = m_entries.Init(0);
    if (result <= 0) {
        // Cleared so a failed binding leaves no callable entries, and m_bound stays false.
        m_entries = {};
        return {false, "the HID service library (" + std::string(name) +
                           ") failed to initialise (Init returned " + std::to_string(result) + ")"};
    }
    m_bound = true;
    return {true, {}};
}

} // namespace tesmarin::device
