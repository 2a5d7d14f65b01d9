#pragma once

// What each operating system's file lock provides to the shared part in
// filelock.cpp: one attempt at taking the lock file, the lock on the file
// itself, and the name of the program a process runs.

#include "model/filelock.h"

#include <filesystem>
#include <memory>
#include <string>

namespace tesmarin::model::detail {

enum class LockAttempt
{
    Held,      // `hold` holds the lock file
    InUse,     // another process holds it; `error` names that process
    Retry,     // the lock file was removed by its last holder meanwhile
    NotNeeded, // the folder cannot be written by this user
    Failed,    // `error` says why
};

LockAttempt tryLockFile(const std::filesystem::path& lockFile, std::shared_ptr<FileLock::Hold>& hold,
                        std::string& error);

// Locks the file `file` leads to now, whatever name it has (another name of
// it, a hard link, finds it in use), for `hold`, in place of the file it
// locked before. A file that does not exist yet has nothing to lock: Held.
// InUse when another holder has it, with `error` naming that holder.
LockAttempt lockContents(FileLock::Hold& hold, const std::filesystem::path& file, std::string& error);

// The name of the program process `pid` runs, or "" where the system does not
// tell it.
std::string processName(long pid);

} // namespace tesmarin::model::detail
