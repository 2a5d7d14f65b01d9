#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace tesmarin::model {

// An advisory lock that says "this process uses this file": an exclusive
// record lock on "<file>.lock" beside the file the path leads to (symbolic
// links followed), and a lock on the file itself, so that another name of it
// (a hard link) finds it in use too. The lock file exists
// while a process holds it and is removed by the last user in that process;
// one left behind by a process that died holds nothing and is taken over.
// Within one process the lock is shared: a second FileLock on the same file
// counts as the same user. Locks are never waited for: a file in use is
// refused at once, naming the process that uses it.
//
// A file in a folder this user cannot write needs no lock: no process of the
// user can change it. It is used without one.
//
// Thread-safe.
class FileLock
{
public:
    FileLock();
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock for `file` (releasing one held before). False when
    // another process holds it or the lock file cannot be made; `error` then
    // says why ("<file> is in use by process 4711 (tesmarinctl)").
    bool acquire(const std::filesystem::path& file, std::string& error);
    void release();
    // The holder replaced the file (a save renames a new file over it): the
    // lock moves to the file the path now leads to. False with `error` when
    // another name of the new file is in use elsewhere.
    bool followReplacement(std::string& error);

    bool isHeld() const { return m_hold != nullptr; }

    struct Hold;

private:
    std::shared_ptr<Hold> m_hold;
    std::filesystem::path m_file;
};

// "process 4711 (name)": a process id with its program's name where the
// system tells it; "another process" for 0.
std::string describeProcess(long pid);

} // namespace tesmarin::model
