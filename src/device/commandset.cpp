/*
 * Turns keyboard operations into exchanges of control reports over the transaction. Each exchange
 * sends one request and maps either the transaction result or the reply's status byte to a
 * CommandStatus. Transfers larger than one report's 56 data bytes are split into pieces under one
 * sequence lock, stopping at the first failure. Multi-step operations hold the same lock so no
 * other thread's traffic falls between their steps. LED status writes skip the exchange path and
 * use their own mutex.
 */
#include "device/commandset.h"

#include "device/lightingrecord.h"

#include <algorithm>

namespace tesmarin::device {

namespace {

// Addresses are 16 bits wide; no transfer may run past them.
constexpr std::size_t kAddressSpace = 0x10000;

bool isProfile(int profile)
{
    return profile >= 0 && profile < kProfileCount;
}

std::uint16_t address16(std::size_t address)
{
    // Truncates to 16 bits; inPieces has already refused any transfer that would end past 0xFFFF,
    // so its pieces' addresses fit.
    return static_cast<std::uint16_t>(address);
}

} // namespace

int activeProfileOf(const SettingsBlock& settings)
{
    // Byte 10 is taken as is; a value such as 3 or 255 gives -1 rather than an index into
    // per-profile arrays.
    const int profile = settings[kActiveProfileOffset];
    return isProfile(profile) ? profile : -1;
}

CommandSet::CommandSet(Transaction& transaction, HidConnection& connection)
    : m_transaction(transaction), m_connection(connection)
{
}

CommandStatus CommandSet::exchange(const CommandReport& request, CommandReport& reply)
{
    std::size_t count = 0;
    // A transaction result other than a reply passes through as the CommandStatus of the same
    // value (0, -1, -2); only an actual reply has its status byte checked.
    const TransactionResult result = m_transaction.transact(request.bytes(), reply.bytes(), count);
    if (result != TransactionReplied)
        return static_cast<CommandStatus>(result);
    if (reply.status() == CommandReport::kStatusUnknownCommand)
        return CommandRefusedUnknown;
    if (reply.status() == CommandReport::kStatusOutOfRange)
        return CommandRefusedOutOfRange;
    return CommandOk;
}

namespace {

// Runs `exchangePiece(offset, length)` for each piece of `size` bytes from
// `base`, in order, under one sequence lock; the first failure ends it.
template <typename ExchangePiece>
CommandStatus inPieces(CommandSet& commands, std::size_t base, std::size_t size, ExchangePiece exchangePiece)
{
    // Checked once for the whole transfer, before anything is sent: a base of 0xFFF0 with 32 bytes
    // is refused outright.
    if (base + size > kAddressSpace)
        return CommandRefusedOutOfRange;
    auto sequence = commands.lockSequence();
    // Each piece carries at most 56 bytes, so a 32640-byte macro area goes as 582 full pieces and
    // a last one of 48.
    for (std::size_t offset = 0; offset < size; offset += kPieceSize) {
        const std::size_t length = std::min(kPieceSize, size - offset);
        if (const CommandStatus status = exchangePiece(offset, length); status != CommandOk)
            return status;
    }
    return CommandOk;
}

} // namespace

CommandStatus CommandSet::readPieces(std::uint8_t command, std::size_t base, std::span<std::uint8_t> buffer)
{
    return inPieces(*this, base, buffer.size(), [&](std::size_t offset, std::size_t length) {
        CommandReport reply;
        const CommandStatus status =
            exchange(CommandReport(command, std::uint8_t(length), address16(base + offset)), reply);
        // Only this piece's length is copied, so a failed piece leaves its part of the buffer
        // untouched and no later piece is requested.
        if (status == CommandOk)
            std::copy_n(reply.data().begin(), length, buffer.begin() + offset);
        return status;
    });
}

CommandStatus CommandSet::writePieces(std::uint8_t command, std::size_t base,
                                      std::span<const std::uint8_t> bytes)
{
    return inPieces(*this, base, bytes.size(), [&](std::size_t offset, std::size_t length) {
        CommandReport reply;
        return exchange(CommandReport(command, std::uint8_t(length), address16(base + offset),
                                      bytes.subspan(offset, length)),
                        reply);
    });
}

CommandStatus CommandSet::beginSession()
{
    CommandReport reply;
    return exchange(CommandReport(command::kBeginSession, 0, 0), reply);
}

CommandStatus CommandSet::endSession()
{
    // The pause and the end request go under one lock so no other thread's exchange slips in
    // between them.
    auto sequence = lockSequence();
    m_transaction.clock().sleepFor(DeviceTimings::kEndSessionPause);
    CommandReport reply;
    return exchange(CommandReport(command::kEndSession, 0, 0), reply);
}

CommandStatus CommandSet::readSettings(SettingsBlock& settings)
{
    CommandReport reply;
    // Asks for 48 bytes and keeps only the first 48 of the reply's 56 data bytes.
    const CommandStatus status = exchange(CommandReport(command::kReadSettings, kSettingsSize, 0), reply);
    if (status == CommandOk)
        std::copy_n(reply.data().begin(), settings.size(), settings.begin());
    return status;
}

CommandStatus CommandSet::writeSettings(const SettingsBlock& settings)
{
    CommandReport reply;
    return exchange(CommandReport(command::kWriteSettings, kSettingsSize, 0, settings), reply);
}

CommandStatus CommandSet::readParams(std::span<std::uint8_t> buffer, std::uint8_t length,
                                     std::uint16_t address)
{
    CommandReport reply;
    const CommandStatus status = exchange(CommandReport(command::kReadParams, length, address), reply);
    if (status == CommandOk)
        std::copy_n(reply.data().begin(), std::min(buffer.size(), kPieceSize), buffer.begin());
    return status;
}

CommandStatus CommandSet::writeParams(std::span<const std::uint8_t> bytes, std::uint16_t address)
{
    // Refused before sending, since a longer span would not fit the report's 56 data bytes.
    if (bytes.size() > kPieceSize)
        return CommandRefusedOutOfRange;
    CommandReport reply;
    return exchange(CommandReport(command::kWriteParams, std::uint8_t(bytes.size()), address, bytes), reply);
}

CommandStatus CommandSet::readKeyMap(int profile, KeyMap& keyMap)
{
    if (!isProfile(profile))
        return CommandBadProfile;
    // Each profile's key map starts 512 bytes after the previous one, so profile 2 starts at 1024.
    return readPieces(command::kReadKeyMap, kKeyMapStride * std::size_t(profile), keyMap);
}

CommandStatus CommandSet::writeKeyMap(int profile, const KeyMap& keyMap)
{
    if (!isProfile(profile))
        return CommandBadProfile;
    return writePieces(command::kWriteKeyMap, kKeyMapStride * std::size_t(profile), keyMap);
}

CommandStatus CommandSet::readMacroArea(std::span<std::uint8_t> buffer)
{
    return readPieces(command::kReadMacroArea, 0, buffer);
}

CommandStatus CommandSet::writeMacroArea(std::span<const std::uint8_t> bytes)
{
    return writePieces(command::kWriteMacroArea, 0, bytes);
}

CommandStatus CommandSet::readDefaultKeyMap(KeyMap& keyMap)
{
    return readPieces(command::kReadDefaultKeyMap, 0, keyMap);
}

CommandStatus CommandSet::readKeyColours(std::span<std::uint8_t> buffer, std::uint8_t length,
                                         std::uint16_t offset, int profile)
{
    if (!isProfile(profile))
        return CommandBadProfile;
    CommandReport reply;
    const CommandStatus status = exchange(
        CommandReport(command::kReadKeyColours, length, address16(kKeyColourMapSize * profile + offset)),
        reply);
    if (status == CommandOk)
        std::copy_n(reply.data().begin(), std::min(buffer.size(), kPieceSize), buffer.begin());
    return status;
}

CommandStatus CommandSet::writeKeyColours(std::span<const std::uint8_t> bytes, std::uint16_t offset,
                                          int profile)
{
    if (!isProfile(profile))
        return CommandBadProfile;
    if (bytes.size() > kPieceSize)
        return CommandRefusedOutOfRange;
    CommandReport reply;
    return exchange(CommandReport(command::kWriteKeyColours, std::uint8_t(bytes.size()),
                                  address16(kKeyColourMapSize * profile + offset), bytes),
                    reply);
}

int CommandSet::activeProfile()
{
    // Held while checking and filling the cache so the settings read is not interleaved with
    // another thread's sequence. A keyboard reporting a profile outside 0-2 leaves the cache at
    // -1, so each call reads the settings again.
    auto sequence = lockSequence();
    const int cached = m_activeProfile;
    if (cached != -1)
        return cached;
    SettingsBlock settings{};
    if (readSettings(settings) != CommandOk)
        return -1;
    m_activeProfile = activeProfileOf(settings);
    return m_activeProfile;
}

CommandStatus CommandSet::setActiveProfile(int profile)
{
    if (!isProfile(profile))
        return CommandBadProfile;
    // Read, change and write happen under one lock so another thread's settings write cannot land
    // between them.
    auto sequence = lockSequence();
    SettingsBlock settings{};
    const CommandStatus read = readSettings(settings);
    if (read != CommandOk)
        return read;
    settings[kActiveProfileOffset] = static_cast<std::uint8_t>(profile);
    const CommandStatus written = writeSettings(settings);
    // After a failed write the cache is cleared, so the next activeProfile() asks the keyboard
    // again.
    m_activeProfile = written == CommandOk ? profile : -1;
    return written;
}

int CommandSet::writeLedStatus(const LedStatus& status)
{
    // Serialises LED writes among themselves only; the device sequence lock is not taken.
    std::lock_guard lock(m_ledMutex);
    return m_connection.writeStatus(HidUnit::Led, status.bytes, m_ledUnitId);
}

CommandStatus CommandSet::readLightingState(int profile, KeyColourReading keyColours, LightingState& state)
{
    auto sequence = lockSequence();
    SettingsBlock settings{};
    const CommandStatus status = readSettings(settings);
    if (status != CommandOk)
        return status;
    state.settings = settings;

    if (keyColours == KeyColourReading::WhenUserModeListed)
        keyColours =
            modeListHas(modeListOf(settings), kUserMode) ? KeyColourReading::Read : KeyColourReading::Skip;
    beginSession();
    if (keyColours == KeyColourReading::Read) {
        // Offsets 0, 54, 108 and 162; the last request still asks for 54 bytes, but only the 18
        // left in this profile's 180 are kept.
        for (std::size_t offset = 0; offset < kKeyColourMapSize; offset += kKeyColourReadPiece) {
            std::array<std::uint8_t, kPieceSize> piece{};
            // A failed piece is skipped, leaving that part of state.keyColours as it was, and the
            // remaining pieces are still read.
            if (readKeyColours(piece, kKeyColourReadPiece, std::uint16_t(offset), profile) != CommandOk)
                continue;
            const std::size_t kept = std::min(kKeyColourReadPiece, kKeyColourMapSize - offset);
            std::copy_n(piece.begin(), kept, state.keyColours.begin() + offset);
        }
    }
    for (int p = 0; p < kProfileCount; ++p) {
        std::array<std::uint8_t, kPieceSize> piece{};
        // Each profile's record sits at 42 * p; 56 bytes are requested and only the first 42 kept.
        if (readParams(piece, kParamsReadLength, std::uint16_t(kProfileParamsSize * p)) != CommandOk)
            continue;
        std::copy_n(piece.begin(), kProfileParamsSize, state.params[p].begin());
    }
    endSession();
    // CommandOk once the settings were read, whatever the later pieces returned.
    return CommandOk;
}

int CommandSet::enterBootMode()
{
    // Built by hand rather than as a CommandReport, so no checksum is written and bytes 3 and 4
    // both hold 0xEE.
    std::array<std::uint8_t, CommandReport::kSize> raw{};
    raw[CommandReport::kReportIdOffset] = CommandReport::kReportId;
    raw[CommandReport::kCommandOffset] = command::kBootMode;
    raw[CommandReport::kLengthOffset] = command::kBootMode;
    // sendRaw is not followed by any wait for a reply; a positive count becomes 1, anything else
    // 0.
    return m_transaction.sendRaw(raw) > 0 ? 1 : 0;
}

} // namespace tesmarin::device
