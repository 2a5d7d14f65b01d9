#include "model/filelock.h"
#include "model/filelock_system.h"

#include <cstdint>
#include <system_error>

#include <windows.h>

namespace tesmarin::model {

namespace {

// Byte-range locks here are mandatory: a locked byte cannot be read through
// another handle. The lock covers one byte far past the file's end, so the
// holder's process id, written at its start, stays readable to the process
// that is refused.
constexpr DWORD kLockOffsetHigh = 1; // 4 GiB
constexpr std::size_t kPidTextMax = 32;

OVERLAPPED at(DWORD offsetHigh, DWORD offsetLow)
{
    OVERLAPPED where{};
    where.Offset = offsetLow;
    where.OffsetHigh = offsetHigh;
    return where;
}

std::string errorText(DWORD code)
{
    return std::system_category().message(static_cast<int>(code));
}

} // namespace

// One open lock file per file and process: a lock belongs to the handle that
// took it.
struct FileLock::Hold
{
    std::filesystem::path path; // the lock file
    HANDLE handle = INVALID_HANDLE_VALUE;
    HANDLE content = INVALID_HANDLE_VALUE; // the file itself, while it exists

    ~Hold()
    {
        if (content != INVALID_HANDLE_VALUE)
            ::CloseHandle(content); // closing drops its lock
        // Marked for removal while still locked, so no newcomer takes a file
        // that is about to go; one that opened it before sees it is going.
        FILE_DISPOSITION_INFO remove{};
        remove.DeleteFile = TRUE;
        ::SetFileInformationByHandle(handle, FileDispositionInfo, &remove, sizeof remove);
        OVERLAPPED where = at(kLockOffsetHigh, 0);
        ::UnlockFileEx(handle, 0, 1, 0, &where);
        ::CloseHandle(handle);
    }
};

namespace {

using detail::LockAttempt;

HANDLE openLockFile(const std::filesystem::path& path)
{
    // Shared with every other opener, deletion included: the lock, not the
    // sharing mode, decides who holds it. The link itself is opened, never
    // what it leads to.
    return ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool sameFile(HANDLE a, HANDLE b)
{
    BY_HANDLE_FILE_INFORMATION first{};
    BY_HANDLE_FILE_INFORMATION second{};
    return ::GetFileInformationByHandle(a, &first) && ::GetFileInformationByHandle(b, &second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

bool deletePending(HANDLE file)
{
    FILE_STANDARD_INFO info{};
    return !::GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info) || info.DeletePending;
}

// The path still leads to the file the handle has open, and its last holder
// has not marked it for removal.
bool stillNamed(HANDLE file, const std::filesystem::path& path)
{
    if (deletePending(file))
        return false;
    const HANDLE named =
        ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE)
        return false;
    const bool same = sameFile(file, named);
    ::CloseHandle(named);
    return same;
}

bool isLink(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileInformationByHandle(file, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

void writeOwnPid(HANDLE file)
{
    const std::string text = std::to_string(::GetCurrentProcessId()) + "\n";
    OVERLAPPED where = at(0, 0);
    DWORD written = 0;
    if (::SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_BEGIN) && ::SetEndOfFile(file))
        ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, &where);
}

// The process id its holder wrote, or 0 while it is still being written.
long holderPid(HANDLE file)
{
    char text[kPidTextMax] = {};
    OVERLAPPED where = at(0, 0);
    DWORD read = 0;
    if (!::ReadFile(file, text, sizeof text - 1, &read, &where))
        return 0;
    std::uint64_t pid = 0;
    DWORD i = 0;
    for (; i < read && text[i] >= '0' && text[i] <= '9'; ++i) {
        pid = pid * 10 + static_cast<unsigned>(text[i] - '0');
        if (pid > 0x7FFFFFFF)
            return 0;
    }
    return i < read && text[i] == '\n' ? static_cast<long>(pid) : 0;
}

// Why opening the lock file was refused. A lock file its last holder is
// removing cannot be opened at all until it is gone: that one is tried
// again. One that can be opened for its attributes is not going away and
// refuses this user. With none there, the folder cannot be written, unless
// one was removed just now and the name is free again.
LockAttempt whyRefused(const std::filesystem::path& lockFile)
{
    if (::GetFileAttributesW(lockFile.c_str()) == INVALID_FILE_ATTRIBUTES) {
        const HANDLE again = openLockFile(lockFile);
        if (again != INVALID_HANDLE_VALUE) {
            ::CloseHandle(again);
            return LockAttempt::Retry;
        }
        return ::GetFileAttributesW(lockFile.c_str()) == INVALID_FILE_ATTRIBUTES ? LockAttempt::NotNeeded
                                                                                 : LockAttempt::Retry;
    }
    const HANDLE existing = ::CreateFileW(
        lockFile.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (existing != INVALID_HANDLE_VALUE) {
        ::CloseHandle(existing);
        return LockAttempt::Failed;
    }
    ::Sleep(1);
    return LockAttempt::Retry;
}

} // namespace

namespace detail {

LockAttempt tryLockFile(const std::filesystem::path& lockFile, std::shared_ptr<FileLock::Hold>& hold,
                        std::string& error)
{
    const HANDLE file = openLockFile(lockFile);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_WRITE_PROTECT)
            return LockAttempt::NotNeeded; // a medium nobody writes
        const LockAttempt attempt = code == ERROR_ACCESS_DENIED ? whyRefused(lockFile) : LockAttempt::Failed;
        if (attempt == LockAttempt::Failed)
            error = lockFile.string() + ": " + errorText(code);
        return attempt;
    }
    if (isLink(file)) {
        ::CloseHandle(file);
        error = lockFile.string() + ": " +
                std::make_error_code(std::errc::too_many_symbolic_link_levels).message();
        return LockAttempt::Failed;
    }
    OVERLAPPED where = at(kLockOffsetHigh, 0);
    if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
        const DWORD code = ::GetLastError();
        if (code != ERROR_LOCK_VIOLATION) {
            ::CloseHandle(file);
            error = lockFile.string() + ": " + errorText(code);
            return LockAttempt::Failed;
        }
        const long pid = holderPid(file);
        ::CloseHandle(file);
        error = describeProcess(pid);
        return LockAttempt::InUse;
    }
    if (!stillNamed(file, lockFile)) {
        ::CloseHandle(file); // closing drops the lock
        return LockAttempt::Retry;
    }
    writeOwnPid(file);
    hold = std::make_shared<FileLock::Hold>();
    hold->path = lockFile;
    hold->handle = file;
    return LockAttempt::Held;
}

LockAttempt lockContents(FileLock::Hold& hold, const std::filesystem::path& file, std::string& error)
{
    const HANDLE content =
        ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (content == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND)
            return LockAttempt::Held;
        error = file.string() + ": " + errorText(code);
        return LockAttempt::Failed;
    }
    if (hold.content != INVALID_HANDLE_VALUE && sameFile(content, hold.content)) {
        ::CloseHandle(content);
        return LockAttempt::Held;
    }
    // Far past the end, as for the lock file: the contents stay readable.
    OVERLAPPED where = at(kLockOffsetHigh, 0);
    if (!::LockFileEx(content, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
        const DWORD code = ::GetLastError();
        ::CloseHandle(content);
        if (code != ERROR_LOCK_VIOLATION) {
            error = file.string() + ": " + errorText(code);
            return LockAttempt::Failed;
        }
        error = describeProcess(0);
        return LockAttempt::InUse;
    }
    if (hold.content != INVALID_HANDLE_VALUE)
        ::CloseHandle(hold.content);
    hold.content = content;
    return LockAttempt::Held;
}

std::string processName(long pid)
{
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr)
        return {};
    std::string name;
    wchar_t image[MAX_PATH * 4];
    DWORD size = MAX_PATH * 4;
    if (::QueryFullProcessImageNameW(process, 0, image, &size) && size > 0) {
        const std::u8string stem = std::filesystem::path(std::wstring(image, size)).stem().u8string();
        name.assign(stem.begin(), stem.end());
    }
    ::CloseHandle(process);
    return name;
}

} // namespace detail

} // namespace tesmarin::model
