#pragma once

#include "device/commandreport.h"
#include "emulator/keyboardmemory.h"
#include "model/filelock.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tesmarin::emulator {

// The memory areas, as tests name them.
enum class MemoryArea
{
    Settings,
    Params,
    KeyMap0,
    KeyMap1,
    KeyMap2,
    MacroArea,
    DefaultKeyMap,
    KeyColours,
};

// What the keyboard does with one report from the host.
struct ReportOutcome
{
    std::optional<device::CommandReport> reply; // none for the boot-mode request
    bool enteredBootMode = false;
};

// The device side of the protocol: the keyboard's memory and its answer to
// every command, with correct framing and checksum. It refuses a request with
// 0xFF for an unknown command or a bad checksum, and with 0xFE for an address
// or length outside the area. Reads may run past the end of an area (the host
// reads parameter records and colour maps in larger pieces than remain); the
// missing bytes read as 0. Writes must fit.
//
// With a state file, the memory is committed to it at the end of each session
// bracket, after a write outside one, and when the keyboard goes: a host that
// dies half way through a bracket (a restore of macros and key maps) leaves
// the file as it was before the bracket, never half of it.
// Thread-safe: every member locks.
class EmulatedKeyboard
{
public:
    static constexpr std::uint8_t kStatusOk = 0x00;

    EmulatedKeyboard();
    explicit EmulatedKeyboard(const KeyboardMemory& memory);
    ~EmulatedKeyboard(); // commits what is not committed yet
    EmulatedKeyboard(const EmulatedKeyboard&) = delete;
    EmulatedKeyboard& operator=(const EmulatedKeyboard&) = delete;

    // Loads the state file (a missing file keeps the defaults and is created by
    // the first commit) and commits to it from now on. The
    // keyboard holds the file's lock (model/filelock.h) for as long as it
    // lives: a file another process uses is refused, naming that process.
    bool useStateFile(const std::filesystem::path& path, std::string& error);
    const std::filesystem::path& stateFile() const { return m_stateFile; }
    // The last save failure, empty when the last save worked: non-empty while
    // the state file does not hold the keyboard's committed memory.
    std::string saveError() const;
    // Saves the memory to the state file now if it changed since the last
    // save (the library's End, a program's exit).
    void commit();

    ReportOutcome handle(std::span<const std::uint8_t> report);
    // Answers the report with `status` without carrying it out (an injected refusal).
    ReportOutcome refuse(std::span<const std::uint8_t> report, std::uint8_t status);
    // The 2-byte LED status sent on the LED collection.
    bool writeLedStatus(std::span<const std::uint8_t> bytes);

    KeyboardMemory memory() const;
    void setMemory(const KeyboardMemory& memory);
    std::vector<std::uint8_t> area(MemoryArea area) const;
    void setArea(MemoryArea area,
                 std::span<const std::uint8_t> bytes); // cut or zero-filled to the area's size
    // Fills an area with bytes from a fixed pseudo-random sequence (`seed`):
    // a keyboard whose memory holds garbage.
    void corruptArea(MemoryArea area, std::uint32_t seed);

    bool isInBootMode() const;
    void leaveBootMode();

    // Every report handled so far, in order (tests read the traffic here).
    std::vector<device::CommandReport> requests() const;
    void clearRequests();

private:
    device::CommandReport answer(const device::CommandReport& request, bool& wrote);
    void save();         // with m_mutex held
    void commitLocked(); // with m_mutex held
    void log(const device::CommandReport& request);

    mutable std::mutex m_mutex;
    KeyboardMemory m_memory;
    std::filesystem::path m_stateFile;
    std::unique_ptr<model::FileLock> m_stateFileLock;
    std::string m_saveError;
    bool m_inSession = false; // between a begin-session and an end-session request
    bool m_changed = false;   // written since the last save
    std::deque<device::CommandReport> m_requests;
};

} // namespace tesmarin::emulator
