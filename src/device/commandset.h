#pragma once

#include "device/commandreport.h"
#include "device/defaultkeymap.h"
#include "device/hidconnection.h"
#include "device/transaction.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>

namespace tesmarin::device {

enum CommandStatus : int
{
    CommandOk = 1,
    CommandNoKeyboard = TransactionNoKeyboard,   // 0
    CommandSendRefused = TransactionSendRefused, // -1
    CommandNoReply = TransactionNoMatchingReply, // -2
    CommandRefusedUnknown = -102,                // the keyboard answered 0xFF
    CommandRefusedOutOfRange = -103,             // the keyboard answered 0xFE
    CommandBadProfile = -201,                    // nothing sent
};

// Command codes.
namespace command {
inline constexpr std::uint8_t kBeginSession = 0x01;
inline constexpr std::uint8_t kEndSession = 0x02;
inline constexpr std::uint8_t kReadSettings = 0x03;
inline constexpr std::uint8_t kWriteSettings = 0x04;
inline constexpr std::uint8_t kReadParams = 0x05;
inline constexpr std::uint8_t kWriteParams = 0x06;
inline constexpr std::uint8_t kReadKeyMap = 0x07;
inline constexpr std::uint8_t kWriteKeyMap = 0x08;
inline constexpr std::uint8_t kReadMacroArea = 0x09;
inline constexpr std::uint8_t kWriteMacroArea = 0x0A;
inline constexpr std::uint8_t kReadDefaultKeyMap = 0x0F;
inline constexpr std::uint8_t kReadKeyColours = 0x10;
inline constexpr std::uint8_t kWriteKeyColours = 0x11;
// The boot-mode request: bytes 3 and 4 are 0xEE, no checksum, no reply.
inline constexpr std::uint8_t kBootMode = 0xEE;
} // namespace command

// The keyboard's memory areas.
inline constexpr int kProfileCount = 3;
inline constexpr std::size_t kPieceSize = CommandReport::kDataSize;

inline constexpr std::size_t kSettingsSize = 48;
inline constexpr std::size_t kActiveProfileOffset = 10;
inline constexpr std::size_t kMacroCapacityOffset = 11; // in units of 128 bytes
inline constexpr std::size_t kMacroCapacityUnit = 128;
// The largest macro area a settings block can announce (byte 11 at 255): the
// bound of a download while the capacity is unknown.
inline constexpr std::size_t kLargestMacroCapacity = 255 * kMacroCapacityUnit;
inline constexpr std::size_t kModeListOffset = 16;
inline constexpr std::size_t kModeListSize = 32;
static_assert(kModeListOffset + kModeListSize == kSettingsSize);

inline constexpr std::size_t kProfileParamsSize = 42; // profile p at 42 * p
inline constexpr std::size_t kReportRateOffset = 15;
inline constexpr std::size_t kParamsAreaSize = kProfileParamsSize * kProfileCount;

inline constexpr std::size_t kKeyMapStride = 512; // key map of profile p at 512 * p

inline constexpr std::size_t kKeyColourMapSize = 180; // profile p at 180 * p
inline constexpr std::size_t kKeyColourSlots = 10;
inline constexpr std::size_t kKeyColourSlotSize = 18;
inline constexpr std::size_t kKeyColoursAreaSize = kKeyColourMapSize * kProfileCount;
static_assert(kKeyColourSlots * kKeyColourSlotSize == kKeyColourMapSize);

// Pieces in which the lighting state is read: key colours in 54-byte pieces,
// parameters in 56-byte pieces of which the first 42 bytes are kept.
inline constexpr std::size_t kKeyColourReadPiece = 54;
inline constexpr std::size_t kParamsReadLength = 56;

using SettingsBlock = std::array<std::uint8_t, kSettingsSize>;

// The settings block comes from the keyboard, so its values are outside
// input. A byte 10 outside 0-2 is the keyboard's fault: the active profile is
// unknown (-1), never an index.
int activeProfileOf(const SettingsBlock& settings);

// The lighting mode ids the program knows: 1-28 and 254 (the user-defined
// mode). The mode list may hold others; they are unknown modes, 0 an empty slot.
inline constexpr int kUserMode = 254;
constexpr bool isKnownMode(int id)
{
    return (id >= 1 && id <= 28) || id == kUserMode;
}
using ProfileParams = std::array<std::uint8_t, kProfileParamsSize>;
using KeyColourMap = std::array<std::uint8_t, kKeyColourMapSize>;

// The 2-byte status sent on the LED collection: 05, then 02 with bit 0 the G-key bank.
struct LedStatus
{
    static constexpr std::size_t kSize = 2;
    std::array<std::uint8_t, kSize> bytes{0x05, 0x02};

    int bank() const { return bytes[1] & 0x01; }
    void toggleBank() { bytes[1] ^= 0x01; }
};

// What the lighting panel mirrors of the keyboard.
struct LightingState
{
    SettingsBlock settings{};
    std::array<ProfileParams, kProfileCount> params{};
    KeyColourMap keyColours{}; // of the profile read
};

enum class KeyColourReading
{
    Skip,
    Read,
    WhenUserModeListed, // read when the settings' mode list offers mode 254
};

// The keyboard's command set. Each operation builds one report per piece,
// exchanges it, and stops at the first piece whose status is not CommandOk.
// Operations never retry on their own (the transaction already did).
//
// Threads: any thread may call; each operation holds the device lock for its
// whole length. A caller that needs several operations in a row without
// another thread's traffic between them (a session) holds lockSequence().
class CommandSet
{
public:
    CommandSet(Transaction& transaction, HidConnection& connection);

    [[nodiscard]] std::unique_lock<std::recursive_mutex> lockSequence()
    {
        return m_transaction.lockSequence();
    }

    CommandStatus beginSession();
    // Pauses 10 ms first so the keyboard has finished with the last write.
    CommandStatus endSession();

    CommandStatus readSettings(SettingsBlock& settings);
    CommandStatus writeSettings(const SettingsBlock& settings);
    // Sends `length` and `address` as given; copies the reply's 56 data bytes
    // (as many as `buffer` holds).
    CommandStatus readParams(std::span<std::uint8_t> buffer, std::uint8_t length, std::uint16_t address);
    // Up to 56 bytes at `address`.
    CommandStatus writeParams(std::span<const std::uint8_t> bytes, std::uint16_t address);

    // Profiles 0-2; any other profile gives CommandBadProfile and sends nothing.
    CommandStatus readKeyMap(int profile, KeyMap& keyMap);
    CommandStatus writeKeyMap(int profile, const KeyMap& keyMap);
    // From address 0, buffer.size() bytes (0: nothing sent, CommandOk).
    CommandStatus readMacroArea(std::span<std::uint8_t> buffer);
    CommandStatus writeMacroArea(std::span<const std::uint8_t> bytes);
    CommandStatus readDefaultKeyMap(KeyMap& keyMap);
    // At 180 * profile + offset; copies the reply's 56 data bytes (as many as
    // `buffer` holds). Profiles 0-2, else CommandBadProfile.
    CommandStatus readKeyColours(std::span<std::uint8_t> buffer, std::uint8_t length, std::uint16_t offset,
                                 int profile);
    // Up to 56 bytes at 180 * profile + offset, the profile whose lighting is shown.
    CommandStatus writeKeyColours(std::span<const std::uint8_t> bytes, std::uint16_t offset, int profile);

    // The settings block's byte 10, cached: -1 while unknown (also when the
    // keyboard reports a profile outside 0-2).
    int activeProfile();
    // Reads the settings, sets byte 10 and writes them back. The cache becomes
    // `profile` when the write succeeds and -1 when it fails; a failed read leaves
    // it alone. Profiles outside 0-2 give CommandBadProfile and send nothing.
    CommandStatus setActiveProfile(int profile);
    // The keyboard went away: ask it again next time.
    void forgetActiveProfile() { m_activeProfile = -1; }

    // Bytes the macro area holds (settings byte 11 * 128), as last read on attach.
    std::size_t macroCapacity() const { return m_macroCapacity; }
    void setMacroCapacity(std::size_t bytes) { m_macroCapacity = bytes; }
    static std::size_t macroCapacityOf(const SettingsBlock& settings)
    {
        return settings[kMacroCapacityOffset] * kMacroCapacityUnit;
    }

    // Cancels the previous LED request and sends the status on the LED collection.
    // Not an exchange: it takes no device lock, so the library's thread may call it.
    int writeLedStatus(const LedStatus& status);

    // Settings, then inside a session the shown profile's key colours (when asked)
    // and the three parameter records. Returns the settings read's status; on
    // failure nothing is changed. A later piece that fails leaves its part of
    // `state` as it was.
    CommandStatus readLightingState(int profile, KeyColourReading keyColours, LightingState& state);

    // Sends the boot-mode request and returns as soon as the library took it
    // (1), without waiting for an answer; 0 or less when it was not taken.
    int enterBootMode();

private:
    CommandStatus exchange(const CommandReport& request, CommandReport& reply);
    CommandStatus readPieces(std::uint8_t command, std::size_t base, std::span<std::uint8_t> buffer);
    CommandStatus writePieces(std::uint8_t command, std::size_t base, std::span<const std::uint8_t> bytes);

    Transaction& m_transaction;
    HidConnection& m_connection;
    std::atomic<int> m_activeProfile{-1};
    std::atomic<std::size_t> m_macroCapacity{0};
    std::mutex m_ledMutex;
    std::uint32_t m_ledUnitId = 0;
};

} // namespace tesmarin::device
