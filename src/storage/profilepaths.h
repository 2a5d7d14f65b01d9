#pragma once

// Where the program's files of the user live: the profile folder "56545" in
// the user's Documents folder, with the working copy that mirrors the
// keyboard, and the automatic backups in the user's data folder.

#include <filesystem>
#include <functional>
#include <string>

namespace tesmarin::storage {

// Gives the user's Documents folder. The GUI passes one built on the
// platform layer; the core and the command-line tool use
// documentsFolderFromEnvironment. An empty path means there is none.
using DocumentsFolder = std::function<std::filesystem::path()>;

// XDG_DOCUMENTS_DIR when it is set and not empty, else $HOME/Documents, else empty.
std::filesystem::path documentsFolderFromEnvironment();

// The profile folder, created when missing. Empty when there is no Documents folder.
std::filesystem::path profileFolder(const DocumentsFolder& documents = documentsFolderFromEnvironment);

// The working copy. One file serves every on-board profile, so profile does
// not change the result. Creates the profile folder when missing.
std::filesystem::path workingCopyPath(int profile,
                                      const DocumentsFolder& documents = documentsFolderFromEnvironment);
// The working copy's name without folder and extension ("$Profile0"), as
// workingCopyPath names it, without touching the disk; empty when there is
// no Documents folder.
std::string workingCopyName(const DocumentsFolder& documents = documentsFolderFromEnvironment);
// The working copy's path without creating any folder; empty when there is
// no Documents folder.
std::filesystem::path workingCopyFile(const DocumentsFolder& documents = documentsFolderFromEnvironment);

// "<data folder>/tesmarin/backups": $XDG_DATA_HOME, else $HOME/.local/share
// (%LOCALAPPDATA% on Windows). Empty when the environment names no such folder.
std::filesystem::path autoBackupFolderFromEnvironment();

} // namespace tesmarin::storage
