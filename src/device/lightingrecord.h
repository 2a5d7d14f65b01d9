#pragma once

// The keyboard's lighting memory as bytes: the 42-byte lighting record of a
// profile in the parameter area, the mode list in the settings block, the
// per-key masks of the user-defined mode in the key colour area, and what a
// lighting reset writes into them. The meaning the lighting panel gives these
// bytes lives in src/lighting/.

#include "device/commandset.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace tesmarin::device {

using ModeList = std::array<std::uint8_t, kModeListSize>; // 0 = an empty slot

ModeList modeListOf(const SettingsBlock& settings);
bool modeListHas(const ModeList& modes, int mode);

struct Rgb
{
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const Rgb&) const = default;
};

// One profile's lighting record. Every byte is kept, so the bytes the
// program does not interpret (8, 20-24, 29, 34-41) go back as they came.
// Accessors give the stored bytes as they are; clamping of odd values is the
// panel's business.
class LightingRecord
{
public:
    static constexpr std::size_t kSize = kProfileParamsSize;

    static constexpr std::size_t kModeOffset = 0;
    static constexpr std::size_t kBrightnessOffset = 1; // 0-4
    static constexpr std::size_t kSpeedOffset = 2;      // 0-4
    static constexpr std::size_t kUserSlotOffset = 3;   // 0-9, the mask mode 254 shows
    static constexpr std::size_t kDirectionOffset = 4;  // 255 first, 0 second
    static constexpr std::size_t kReportRateOffset = device::kReportRateOffset;
    static constexpr std::size_t kToolOffset = 16;         // 0 light keys, 1 darken keys
    static constexpr std::size_t kColourChoiceOffset = 17; // 0-3
    static constexpr std::size_t kMode7MultiColourOffset = 18;
    static constexpr std::size_t kTriggerKindOffset = 19;
    static constexpr std::size_t kColour4MultiColourOffset = 28;
    static constexpr std::size_t kColour5MultiColourOffset = 33;

    // Colours 1-5 as red, green, blue.
    static constexpr std::size_t kColourCount = 5;
    static constexpr std::size_t kColourSize = 3;
    static constexpr std::array<std::size_t, kColourCount> kColourOffsets = {5, 9, 12, 25, 30};

    static_assert(kReportRateOffset == 15);
    static_assert(kColour5MultiColourOffset < kSize);
    static_assert(kColourOffsets.back() + kColourSize <= kSize);

    LightingRecord() = default;
    explicit LightingRecord(const ProfileParams& bytes) : m_bytes(bytes) {}

    const ProfileParams& bytes() const { return m_bytes; }

    std::uint8_t mode() const { return m_bytes[kModeOffset]; }
    std::uint8_t brightness() const { return m_bytes[kBrightnessOffset]; }
    std::uint8_t speed() const { return m_bytes[kSpeedOffset]; }
    std::uint8_t userSlot() const { return m_bytes[kUserSlotOffset]; }
    std::uint8_t direction() const { return m_bytes[kDirectionOffset]; }
    std::uint8_t reportRate() const { return m_bytes[kReportRateOffset]; }
    std::uint8_t tool() const { return m_bytes[kToolOffset]; }
    std::uint8_t colourChoice() const { return m_bytes[kColourChoiceOffset]; }
    std::uint8_t mode7MultiColour() const { return m_bytes[kMode7MultiColourOffset]; }
    std::uint8_t triggerKind() const { return m_bytes[kTriggerKindOffset]; }
    std::uint8_t colour4MultiColour() const { return m_bytes[kColour4MultiColourOffset]; }
    std::uint8_t colour5MultiColour() const { return m_bytes[kColour5MultiColourOffset]; }
    // Colour 1-5; nullopt for any other number.
    std::optional<Rgb> colour(int number) const;

    // Sets one byte at one of the offsets above.
    void setByte(std::size_t offset, std::uint8_t value);
    // False (nothing changed) for a colour number outside 1-5.
    bool setColour(int number, Rgb colour);
    static std::optional<std::size_t> colourOffset(int number);

private:
    ProfileParams m_bytes{};
};

// What a lighting reset writes at the start of a profile's record: mode 5,
// brightness 3, speed 1, slot 0, first direction, default colours, report
// rate 0. Bytes 35-41 are left as they are.
inline constexpr std::array<std::uint8_t, 35> kLightingResetRecord = {
    0x05, 0x03, 0x01, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x08, 0xFF, 0xFF, 0xFF,
    0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00,
    0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00,
};
static_assert(kLightingResetRecord.size() <= kProfileParamsSize);

// A user-mode mask: one bit per LED, LED c at bit c & 7 of byte c >> 3.
using KeyMask = std::array<std::uint8_t, kKeyColourSlotSize>;
inline constexpr std::size_t kMaskedLedCount = kKeyColourSlotSize * 8;

struct MaskBit
{
    std::size_t byte; // within the slot's 18 bytes
    std::uint8_t bit; // the bit's value, 1 << (c & 7)
    bool operator==(const MaskBit&) const = default;
};
// Nullopt for an LED past the mask's last bit.
std::optional<MaskBit> maskBitOf(std::size_t led);
// Offset within a profile's 180-byte block of a slot's byte; nullopt for a
// slot outside 0-9 or a byte outside 0-17.
std::optional<std::size_t> keyColourOffset(std::size_t slot, std::size_t byte);

// The ten masks a reset writes, slot 0 first.
extern const std::array<KeyMask, kKeyColourSlots> kDefaultKeyMasks;
// The same ten masks as one profile's block.
KeyColourMap defaultKeyColourMap();

// A reset writes the block in pieces of this size.
inline constexpr std::size_t kKeyColourResetPiece = 45;
static_assert(kKeyColourMapSize % kKeyColourResetPiece == 0);

} // namespace tesmarin::device
