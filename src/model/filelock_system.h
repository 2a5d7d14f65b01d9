#pragma once

// What each operating system's file lock provides to the shared part in
// filelock.cpp: one attempt at taking the lock file, and the name of the
// program a process runs.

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

// The name of the program process `pid` runs, or "" where the system does not
// tell it.
std::string processName(long pid);

} // namespace tesmarin::model::detail
