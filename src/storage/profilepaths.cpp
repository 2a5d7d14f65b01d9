/*
 * Finds the user's Documents and data folders from the environment or from a given function and
 * derives the profile folder, the working copy's name and path, and the backup folder from them.
 */
#include "storage/profilepaths.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace tesmarin::storage {

namespace {

constexpr const char* kProfileFolderName = "56545";
constexpr const char* kWorkingCopyFormat = "$Profile%d";
constexpr int kWorkingCopyNumber = 0;

std::filesystem::path environmentPath(const char* name)
{
    const char* value = std::getenv(name);
    // An empty variable counts as unset.
    return value && *value ? std::filesystem::path(value) : std::filesystem::path();
}

} // namespace

std::filesystem::path documentsFolderFromEnvironment()
{
    if (auto documents = environmentPath("XDG_DOCUMENTS_DIR"); !documents.empty())
        return documents;
    if (auto home = environmentPath("HOME"); !home.empty())
        return home / "Documents";
    return {};
}

std::filesystem::path profileFolder(const DocumentsFolder& documents)
{
    // An empty DocumentsFolder function counts as no Documents folder.
    const std::filesystem::path base = documents ? documents() : std::filesystem::path();
    if (base.empty())
        return {};
    std::filesystem::path folder = base / kProfileFolderName;
    std::error_code ec;
    // A failure to create the folder is ignored; the path is returned all the same.
    std::filesystem::create_directories(folder, ec);
    return folder;
}

std::filesystem::path workingCopyPath(int /*profile*/, const DocumentsFolder& documents)
{
    const std::filesystem::path folder = profileFolder(documents);
    if (folder.empty())
        return {};
    return folder / workingCopyName(documents);
}

std::filesystem::path workingCopyFile(const DocumentsFolder& documents)
{
    const std::filesystem::path base = documents ? documents() : std::filesystem::path();
    // The same path workingCopyPath gives, built without create_directories.
    return base.empty() ? base : base / kProfileFolderName / workingCopyName(documents);
}

std::string workingCopyName(const DocumentsFolder& documents)
{
    // Calls documents again, so the name is empty whenever the folder is.
    if (!documents || documents().empty())
        return {};
    char name[32];
    std::snprintf(name, sizeof name, kWorkingCopyFormat, kWorkingCopyNumber);
    return name;
}

std::filesystem::path autoBackupFolderFromEnvironment()
{
#ifdef _WIN32
    std::filesystem::path data = environmentPath("LOCALAPPDATA");
#else
    std::filesystem::path data = environmentPath("XDG_DATA_HOME");
    if (data.empty()) {
        const std::filesystem::path home = environmentPath("HOME");
        if (!home.empty())
            data = home / ".local" / "share";
    }
#endif
    // Neither folder is created here.
    return data.empty() ? data : data / "tesmarin" / "backups";
}

} // namespace tesmarin::storage
