/*
 * Emulates the keyboard's side of the command protocol over an in-memory copy of its memory areas.
 * Each host report goes through handle (or refuse), which logs it, answers it through answer, and
 * decides when the memory is committed to the state file. Commits are held back while a
 * begin-session/end-session bracket is open. The helpers map command codes and MemoryArea values
 * onto byte spans of KeyboardMemory, so reads and writes share one bounds check. Every public
 * member takes m_mutex, and the private helpers expect it held.
 */
#include "emulator/emulatedkeyboard.h"

#include "emulator/statefile.h"

#include <algorithm>
#include <type_traits>

namespace tesmarin::emulator {

using device::CommandReport;
namespace command = device::command;

namespace {

// A read of `length` bytes at `address` of `area` into the reply's data.
std::uint8_t readInto(std::span<const std::uint8_t> area, std::size_t address, std::size_t length,
                      CommandReport& reply)
{
    // An address at or past the end is refused. An empty area therefore refuses every read, even
    // at address 0.
    if (address >= area.size())
        return CommandReport::kStatusOutOfRange;
    // A read running past the end is cut. For example, an area of 100 bytes read at 90 for 32
    // copies 10 bytes, and the rest of the reply's data is left as the new reply holds it.
    const std::size_t available = std::min(length, area.size() - address);
    std::copy_n(area.begin() + address, available, reply.data().begin());
    return EmulatedKeyboard::kStatusOk;
}

std::uint8_t writeFrom(std::span<std::uint8_t> area, std::size_t address, const CommandReport& request)
{
    // A write must fit whole and is never cut. For example, 16 bytes at 90 into a 100-byte area
    // gives 106 > 100, so it is refused and nothing is copied.
    if (address + request.length() > area.size())
        return CommandReport::kStatusOutOfRange;
    std::copy_n(request.data().begin(), request.length(), area.begin() + address);
    return EmulatedKeyboard::kStatusOk;
}

// The bytes of one area, const or not.
template <typename Memory>
std::span<std::conditional_t<std::is_const_v<Memory>, const std::uint8_t, std::uint8_t>>
areaOf(Memory& memory, MemoryArea area)
{
    // Maps every enumerator to its member. A const Memory yields a read-only span, so the same
    // switch serves reads and writes.
    switch (area) {
    case MemoryArea::Settings:
        return memory.settings;
    case MemoryArea::Params:
        return memory.params;
    case MemoryArea::KeyMap0:
        return memory.keyMaps[0];
    case MemoryArea::KeyMap1:
        return memory.keyMaps[1];
    case MemoryArea::KeyMap2:
        return memory.keyMaps[2];
    case MemoryArea::MacroArea:
        return memory.macroArea;
    case MemoryArea::DefaultKeyMap:
        return memory.defaultKeyMap;
    case MemoryArea::KeyColours:
        return memory.keyColours;
    }
    // Only reached for a value outside the enumerators. The empty span makes every read of it out
    // of range.
    return {};
}

// Areas addressed from 0 with nothing special about them.
struct PlainArea
{
    std::uint8_t read;
    std::uint8_t write; // 0: read-only
    MemoryArea area;
};

// Looked up by plainAreaOf before answer's switch. Any command listed here never reaches that
// switch.
constexpr PlainArea kPlainAreas[] = {
    {command::kReadParams, command::kWriteParams, MemoryArea::Params},
    {command::kReadMacroArea, command::kWriteMacroArea, MemoryArea::MacroArea},
    {command::kReadDefaultKeyMap, 0, MemoryArea::DefaultKeyMap},
    {command::kReadKeyColours, command::kWriteKeyColours, MemoryArea::KeyColours},
};

const PlainArea* plainAreaOf(std::uint8_t command)
{
    for (const PlainArea& area : kPlainAreas) {
        // A write code of 0 marks a read-only area, so a request whose command is 0 never matches
        // it as a write.
        if (command == area.read || (area.write != 0 && command == area.write))
            return &area;
    }
    // Null sends the command on to the special cases in answer.
    return nullptr;
}

// Tests read the traffic from the log; a long demo run must not grow it without end.
constexpr std::size_t kMaxLoggedRequests = 1 << 16;

} // namespace

EmulatedKeyboard::EmulatedKeyboard() : m_memory(KeyboardMemory::factoryDefaults()) {}

EmulatedKeyboard::EmulatedKeyboard(const KeyboardMemory& memory) : m_memory(memory)
{
    // The macro area's size follows the capacity the settings declare: it is padded with zeros or
    // cut to fit.
    m_memory.macroArea.resize(m_memory.macroCapacity(), 0);
}

EmulatedKeyboard::~EmulatedKeyboard()
{
    // Saves only if memory changed since the last save, through commit's check of m_changed.
    commit();
}

bool EmulatedKeyboard::useStateFile(const std::filesystem::path& path, std::string& error)
{
    std::lock_guard lock(m_mutex);
    // Taken before the file is read: what is read is what the other user left.
    auto fileLock = std::make_unique<model::FileLock>();
    // On failure nothing is touched: no state file is set and the memory stays as it was.
    if (!fileLock->acquire(path, error))
        return false;
    // Loads into a copy so a refused load leaves m_memory unchanged. Any outcome other than
    // Refused is taken.
    KeyboardMemory memory = m_memory;
    if (loadStateFile(path, memory, error) == StateLoad::Refused)
        return false;
    // State, path and lock are stored only after both steps succeeded. The lock then lives as long
    // as the keyboard.
    m_memory = std::move(memory);
    m_stateFile = path;
    m_stateFileLock = std::move(fileLock);
    return true;
}

std::string EmulatedKeyboard::saveError() const
{
    std::lock_guard lock(m_mutex);
    return m_saveError;
}

void EmulatedKeyboard::save()
{
    // Cleared even without a state file, so a later commit does nothing until the next write.
    m_changed = false;
    if (m_stateFile.empty())
        return;
    // Cleared before each attempt. A failed save or lock move leaves its message for saveError.
    m_saveError.clear();
    // The save put a new file in the old one's place: the lock moves to it.
    if (saveStateFile(m_stateFile, m_memory, m_saveError) && m_stateFileLock)
        m_stateFileLock->followReplacement(m_saveError);
}

void EmulatedKeyboard::commitLocked()
{
    if (m_changed)
        save();
}

void EmulatedKeyboard::commit()
{
    std::lock_guard lock(m_mutex);
    commitLocked();
}

ReportOutcome EmulatedKeyboard::handle(std::span<const std::uint8_t> report)
{
    // Parsed before the lock is taken. Only the log and the answer need m_mutex.
    const CommandReport request = CommandReport::fromBytes(report);
    std::lock_guard lock(m_mutex);
    // Every request is logged, malformed ones included.
    log(request);

    ReportOutcome outcome;
    // The boot-mode request carries no checksum and gets no answer: the
    // keyboard restarts into its loader.
    if (request.command() == command::kBootMode && request.length() == command::kBootMode) {
        m_memory.bootMode = true;
        m_inSession = false; // the keyboard restarts into its loader
        // Saved at once, whether or not a session bracket is open. The reply stays empty.
        save();
        outcome.enteredBootMode = true;
        return outcome;
    }
    bool wrote = false;
    outcome.reply = answer(request, wrote);
    // Sticky: a failed request never clears a change left by an earlier one.
    m_changed = m_changed || wrote;
    // Session state moves only on an accepted request. A begin-session with a bad checksum opens
    // no bracket.
    const bool accepted = outcome.reply->status() == kStatusOk;
    if (accepted && request.command() == command::kBeginSession)
        m_inSession = true;
    else if (accepted && request.command() == command::kEndSession)
        m_inSession = false;
    // Inside a bracket, writes stay uncommitted until the accepted end-session request.
    if (!m_inSession)
        commitLocked();
    return outcome;
}

ReportOutcome EmulatedKeyboard::refuse(std::span<const std::uint8_t> report, std::uint8_t status)
{
    const CommandReport request = CommandReport::fromBytes(report);
    std::lock_guard lock(m_mutex);
    log(request);
    // The reply echoes the request's command, length and address, with the injected status. The
    // memory is never touched.
    CommandReport reply(request.command(), request.length(), request.address());
    reply.setStatus(status);
    reply.fillChecksum();
    return ReportOutcome{reply, false};
}

void EmulatedKeyboard::log(const CommandReport& request)
{
    // Once full, the oldest request is dropped for each new one, so the log keeps the latest ones.
    if (m_requests.size() == kMaxLoggedRequests)
        m_requests.pop_front();
    m_requests.push_back(request);
}

CommandReport EmulatedKeyboard::answer(const CommandReport& request, bool& wrote)
{
    // The reply header echoes the request. Its data is filled only by a successful read.
    CommandReport reply(request.command(), request.length(), request.address());
    const std::size_t address = request.address();
    const std::size_t length = request.length();
    std::uint8_t status = kStatusOk;

    // A wrong report id or a bad checksum gets the unknown-command status, before length or
    // address are looked at.
    if (request.bytes()[CommandReport::kReportIdOffset] != CommandReport::kReportId ||
        !request.checksumMatches()) {
        status = CommandReport::kStatusUnknownCommand;
    } else if (length > CommandReport::kDataSize) {
        status = CommandReport::kStatusOutOfRange;
    } else if (const PlainArea* plain = plainAreaOf(request.command())) {
        const auto bytes = areaOf(m_memory, plain->area);
        // A plain area's code is either its read or its write, so anything else here is the write.
        if (request.command() == plain->read) {
            status = readInto(bytes, address, length, reply);
        } else {
            status = writeFrom(bytes, address, request);
            // Only an accepted write marks memory changed.
            wrote = status == kStatusOk;
        }
    } else {
        switch (request.command()) {
        // Session commands change no memory; handle tracks the bracket from their accepted status.
        case command::kBeginSession:
        case command::kEndSession:
            break;
        case command::kReadSettings:
            status = readInto(m_memory.settings, address, length, reply);
            break;
        case command::kWriteSettings: {
            // The capacity is the firmware's, and only profiles 0-2 exist.
            device::SettingsBlock settings = m_memory.settings;
            status = writeFrom(settings, address, request);
            // The active profile is checked on the result, so a write that leaves the profile byte
            // alone still passes this test.
            if (status == kStatusOk && settings[device::kActiveProfileOffset] >= device::kProfileCount)
                status = CommandReport::kStatusOutOfRange;
            if (status == kStatusOk) {
                // The macro capacity byte is put back from the current settings. This keeps the
                // macro area's size unchanged after any settings write.
                settings[device::kMacroCapacityOffset] = m_memory.settings[device::kMacroCapacityOffset];
                m_memory.settings = settings;
                wrote = true;
            }
            break;
        }
        case command::kReadKeyMap:
        case command::kWriteKeyMap: {
            // The address selects the profile and the offset within it. For example, address 2 ×
            // kKeyMapStride + 5 means profile 2, offset 5.
            const std::size_t profile = address / device::kKeyMapStride;
            const std::size_t offset = address % device::kKeyMapStride;
            if (profile >= m_memory.keyMaps.size()) {
                status = CommandReport::kStatusOutOfRange;
            } else if (request.command() == command::kReadKeyMap) {
                status = readInto(m_memory.keyMaps[profile], offset, length, reply);
            } else {
                status = writeFrom(m_memory.keyMaps[profile], offset, request);
                wrote = status == kStatusOk;
            }
            break;
        }
        default:
            status = CommandReport::kStatusUnknownCommand;
            break;
        }
    }
    // On any refusal the data is zeroed, so a refused read returns no partial bytes.
    if (status != kStatusOk)
        std::fill(reply.data().begin(), reply.data().end(), std::uint8_t(0));
    reply.setStatus(status);
    // Filled last, after the status, so the checksum covers it.
    reply.fillChecksum();
    return reply;
}

bool EmulatedKeyboard::writeLedStatus(std::span<const std::uint8_t> bytes)
{
    // Any size other than kSize is rejected before the lock, and memory stays untouched.
    if (bytes.size() != device::LedStatus::kSize)
        return false;
    std::lock_guard lock(m_mutex);
    std::copy(bytes.begin(), bytes.end(), m_memory.ledStatus.bytes.begin());
    // Counts as a write: committed now outside a bracket, held inside one.
    m_changed = true;
    if (!m_inSession)
        commitLocked();
    return true;
}

KeyboardMemory EmulatedKeyboard::memory() const
{
    std::lock_guard lock(m_mutex);
    return m_memory;
}

void EmulatedKeyboard::setMemory(const KeyboardMemory& memory)
{
    std::lock_guard lock(m_mutex);
    m_memory = memory;
    // Keeps the macro area sized to the new settings' capacity, as in the constructor.
    m_memory.macroArea.resize(m_memory.macroCapacity(), 0);
}

std::vector<std::uint8_t> EmulatedKeyboard::area(MemoryArea area) const
{
    std::lock_guard lock(m_mutex);
    const auto bytes = areaOf(m_memory, area);
    return {bytes.begin(), bytes.end()};
}

void EmulatedKeyboard::setArea(MemoryArea area, std::span<const std::uint8_t> bytes)
{
    std::lock_guard lock(m_mutex);
    const auto target = areaOf(m_memory, area);
    // Zeroed first, so a shorter input leaves a zero tail; a longer one is cut.
    std::fill(target.begin(), target.end(), 0);
    std::copy_n(bytes.begin(), std::min(bytes.size(), target.size()), target.begin());
    // The settings hold the macro capacity, so the macro area follows them.
    if (area == MemoryArea::Settings)
        m_memory.macroArea.resize(m_memory.macroCapacity(), 0);
}

void EmulatedKeyboard::corruptArea(MemoryArea area, std::uint32_t seed)
{
    std::lock_guard lock(m_mutex);
    // xorshift32: the same garbage for the same seed on every platform.
    std::uint32_t state = seed ? seed : 0x9E3779B9u;
    for (std::uint8_t& b : areaOf(m_memory, area)) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Each byte is the low byte of the state after one step.
        b = static_cast<std::uint8_t>(state);
    }
    if (area == MemoryArea::Settings)
        m_memory.macroArea.resize(m_memory.macroCapacity(), 0);
}

bool EmulatedKeyboard::isInBootMode() const
{
    std::lock_guard lock(m_mutex);
    return m_memory.bootMode;
}

void EmulatedKeyboard::leaveBootMode()
{
    std::lock_guard lock(m_mutex);
    m_memory.bootMode = false;
    // Saved directly, whatever m_changed says.
    save();
}

std::vector<CommandReport> EmulatedKeyboard::requests() const
{
    std::lock_guard lock(m_mutex);
    // Oldest first.
    return {m_requests.begin(), m_requests.end()};
}

void EmulatedKeyboard::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

} // namespace tesmarin::emulator
