#pragma once

// The lighting option file, <Documents>/Tesmarin/rozu.ini: it remembers
// whether the lighting panel was left open (value "DengCheck" of section
// "KEYCOLOR", "1" open, "0" closed).

#include "storage/profilepaths.h"

#include <filesystem>

namespace tesmarin::lighting {

enum class PanelFold
{
    Closed,
    Open,
};

// Reads and writes the file on the calling thread; the GUI uses it on its
// UI thread only.
class LightingOptions
{
public:
    explicit LightingOptions(std::filesystem::path file);
    // The file in the Documents folder; an empty path when there is none.
    static std::filesystem::path
    defaultPath(const storage::DocumentsFolder& documents = storage::documentsFolderFromEnvironment);

    const std::filesystem::path& path() const { return m_path; }

    // Open exactly when the value reads as the number 1; a missing file or
    // value reads as "0".
    PanelFold panelFold() const;
    // Creates the folder when missing; false when the file cannot be written
    // (the old file, if any, stays as it was).
    bool setPanelFold(PanelFold fold);

private:
    std::filesystem::path m_path;
};

} // namespace tesmarin::lighting
