/*
 * Carries out lighting changes for callers outside the window, with helpers that turn report
 * rates, command statuses, colours and directions to and from text. fieldWrites checks the
 * requested fields and turns them into one session of record writes. changeLighting reads the
 * keyboard's lighting state, checks any new mode against its mode list, sends the writes through
 * LightingCommands and copies them into the caller's state. The key-mask part maps key names to
 * LEDs and back. changeKeyMask reads a profile's masks, edits one slot and sends it only when the
 * slot changed.
 */
#include "lighting/keyboardlighting.h"

#include "lighting/lightingcommands.h"
#include "lighting/lightingrules.h"
#include "model/keybuttons.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace tesmarin::lighting {

using device::CommandOk;
using device::CommandStatus;
using device::LightingRecord;

std::optional<int> reportRateChoiceOf(int hz)
{
    // The choice is the rate's position in kReportRatesHz: 250 gives 2, and 300 gives none.
    const auto found = std::find(kReportRatesHz.begin(), kReportRatesHz.end(), hz);
    if (found == kReportRatesHz.end())
        return std::nullopt;
    return int(found - kReportRatesHz.begin());
}

std::string describeStatus(CommandStatus status)
{
    switch (status) {
    case device::CommandNoKeyboard:
        return "no keyboard";
    case device::CommandSendRefused:
        return "the report could not be sent";
    case device::CommandNoReply:
        return "the keyboard did not answer";
    case device::CommandRefusedUnknown:
        return "the keyboard refused the command";
    case device::CommandRefusedOutOfRange:
        return "the keyboard refused the address or length";
    case device::CommandBadProfile:
        return "no such profile";
    default:
        // A status without a phrase is shown by its number.
        return "status " + std::to_string(int(status));
    }
}

std::optional<device::Rgb> parseHexColour(std::string_view text)
{
    // Only the exact seven-character form passes, so "#fff" and "FFFFFF" are rejected.
    if (text.size() != 7 || text[0] != '#')
        return std::nullopt;
    std::array<std::uint8_t, 3> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char high = text[1 + 2 * i];
        const char low = text[2 + 2 * i];
        if (!std::isxdigit(static_cast<unsigned char>(high)) ||
            !std::isxdigit(static_cast<unsigned char>(low)))
            return std::nullopt;
        // Both digits were checked as hex, so the letter branch only sees a-f or A-F; 'B' gives
        // 11.
        const auto digit = [](char c) {
            return c <= '9' ? c - '0' : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        };
        // For example, "1A" gives 1 * 16 + 10 = 26.
        bytes[i] = std::uint8_t(digit(high) * 16 + digit(low));
    }
    return device::Rgb{bytes[0], bytes[1], bytes[2]};
}

std::string hexColour(device::Rgb colour)
{
    // "#" plus six hex digits plus the terminator fill the eight chars exactly, and each uint8
    // component prints as two digits.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", colour.red, colour.green, colour.blue);
    return text;
}

const char* directionName(std::uint8_t direction)
{
    return direction == kFirstDirection ? "first" : "second";
}

std::optional<LightingSession> fieldWrites(int profile, const LightingFields& fields, std::string& error)
{
    LightingSession session;
    // Each write targets this profile's Params area. The session keeps the order in which fields
    // are handled: mode, brightness, speed, user slot, direction, colours.
    const auto write = [&](std::size_t offset, std::vector<std::uint8_t> bytes) {
        session.push_back({LightingWrite::Area::Params, profile, std::uint16_t(offset), std::move(bytes)});
    };
    // An absent field passes. A present one must lie in 0..last; otherwise the error names it,
    // e.g. "speed 7 is out of range (0-4)".
    const auto inRange = [&error](const std::optional<int>& value, const char* name, int last) {
        if (!value || (*value >= 0 && *value <= last))
            return true;
        error = std::string(name) + " " + std::to_string(*value) + " is out of range (0-" +
                std::to_string(last) + ")";
        return false;
    };
    // The mode is checked before the ranges, so a bad mode is reported even when brightness is
    // also bad. On any error the partly built session is dropped.
    if (fields.mode) {
        if (!isKnownMode(*fields.mode)) {
            error = "mode " + std::to_string(*fields.mode) + " is not a lighting mode (1-28, 254)";
            return std::nullopt;
        }
        write(LightingRecord::kModeOffset, {std::uint8_t(*fields.mode)});
    }
    if (!inRange(fields.brightness, "brightness", 4) || !inRange(fields.speed, "speed", 4) ||
        !inRange(fields.userSlot, "user slot", 9))
        return std::nullopt;
    if (fields.brightness)
        write(LightingRecord::kBrightnessOffset, {std::uint8_t(*fields.brightness)});
    if (fields.speed)
        write(LightingRecord::kSpeedOffset, {std::uint8_t(*fields.speed)});
    if (fields.userSlot)
        write(LightingRecord::kUserSlotOffset, {std::uint8_t(*fields.userSlot)});
    if (fields.direction)
        write(LightingRecord::kDirectionOffset, {*fields.direction});
    // Each colour is three bytes (red, green, blue) at its number's offset. colourOffset gives
    // none for a number it does not know, and that stops the whole change.
    for (const auto& [number, colour] : fields.colours) {
        const auto offset = LightingRecord::colourOffset(number);
        if (!offset) {
            error = "colour " + std::to_string(number) + " does not exist (1-5)";
            return std::nullopt;
        }
        write(*offset, {colour.red, colour.green, colour.blue});
    }
    return session;
}

ChangeOutcome changeLighting(device::CommandSet& commands, int profile, const LightingSession& writes,
                             device::LightingState& state)
{
    using Result = ChangeOutcome::Result;
    // The state is read before anything is sent, with key colours skipped. A failed read returns
    // Failed and sends nothing.
    if (const CommandStatus status =
            commands.readLightingState(profile, device::KeyColourReading::Skip, state);
        status != CommandOk)
        return {Result::Failed, "cannot read the keyboard's lighting: " + describeStatus(status)};
    // Mode writes made by fieldWrites carry one byte, the mode id. A mode missing from the
    // keyboard's list is refused before any write is sent.
    for (const LightingWrite& w : writes)
        if (w.offset == LightingRecord::kModeOffset &&
            !device::modeListHas(device::modeListOf(state.settings), w.bytes.front()))
            return {Result::Refused,
                    "the keyboard's mode list has no mode " + std::to_string(w.bytes.front())};
    // With no writes, the read alone fills `state` and the outcome is Done.
    if (writes.empty())
        return {};
    if (const CommandStatus sent = LightingCommands(commands).send({writes}); sent != CommandOk)
        return {Result::Failed, "the keyboard did not take the lighting: " + describeStatus(sent)};
    // Once the keyboard has taken the writes, the same bytes go into the profile's record in
    // `state`, so it matches the keyboard without a second read. `profile` indexes params
    // directly, so it must be 0..2.
    LightingRecord record(state.params[std::size_t(profile)]);
    for (const LightingWrite& w : writes)
        for (std::size_t i = 0; i < w.bytes.size(); ++i)
            record.setByte(w.offset + i, w.bytes[i]);
    state.params[std::size_t(profile)] = record.bytes();
    return {};
}

// --- User-mode key masks -------------------------------------------------

std::vector<model::LedIndex> ledsOfKeyName(const std::string& name, const KeyNamer& keyName)
{
    // Case-insensitive byte comparison, so "esc" matches "Esc".
    const auto same = [](std::string_view x, std::string_view y) {
        return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), [](char p, char q) {
                   return std::tolower(static_cast<unsigned char>(p)) ==
                          std::tolower(static_cast<unsigned char>(q));
               });
    };
    std::vector<model::LedIndex> leds;
    // Several buttons may carry the same name, and each match adds its LED.
    for (const model::KeyButton& k : model::keyButtons())
        if (same(keyName(k.keyId), name))
            leds.push_back(k.ledIndex);
    if (same(name, "Fn"))
        leds.push_back(maskLedOfControl(model::FnControl));
    for (std::size_t g = 0; g < model::GKeyCount; ++g)
        if (same(name, "G" + std::to_string(g + 1)))
            leds.push_back(maskLedOfControl(model::gKeyControls()[g]));
    return leds;
}

std::vector<std::string> litKeyNames(const device::KeyMask& mask, const KeyNamer& keyName)
{
    std::vector<std::string> names;
    // An LED with no mask bit counts as unlit.
    const auto lit = [&mask](model::LedIndex led) {
        const auto bit = device::maskBitOf(led);
        return bit && (mask[bit->byte] & bit->bit) != 0;
    };
    for (const model::KeyButton& k : model::keyButtons())
        if (lit(k.ledIndex))
            names.push_back(keyName(k.keyId));
    // Fn is listed after the key buttons. G keys never appear in the names.
    if (lit(maskLedOfControl(model::FnControl)))
        names.push_back("Fn");
    return names;
}

ChangeOutcome changeKeyMask(device::CommandSet& commands, int profile, int slot, const MaskEdit& edit,
                            device::KeyMask& mask)
{
    using Result = ChangeOutcome::Result;
    // The key colours are read under the WhenUserModeListed rule. Without mode 254 in the list,
    // the next check stops the change anyway.
    device::LightingState state;
    if (const CommandStatus status =
            commands.readLightingState(profile, device::KeyColourReading::WhenUserModeListed, state);
        status != CommandOk)
        return {Result::Failed, "cannot read the keyboard's lighting: " + describeStatus(status)};
    if (!device::modeListHas(device::modeListOf(state.settings), device::kUserMode))
        return {Result::Failed, "the keyboard has no user-defined lighting mode (254), so no masks"};
    // The offset of the slot's first byte is dereferenced directly, so `slot` must be 0..9.
    const std::size_t start = *device::keyColourOffset(std::size_t(slot), 0);
    // The slot's bytes in the profile's key-colour block become the starting mask.
    std::copy_n(state.keyColours.begin() + std::ptrdiff_t(start), mask.size(), mask.begin());
    // The fill comes first and the per-LED changes after it, so All followed by one LED turned off
    // lights every key but that one.
    const device::KeyMask before = mask;
    if (edit.fill != MaskEdit::Fill::Keep)
        mask.fill(edit.fill == MaskEdit::Fill::All ? 0xFF : 0x00);
    for (const auto& [led, lit] : edit.changes) {
        const auto bit = device::maskBitOf(led);
        // An LED with no mask bit is skipped.
        if (!bit)
            continue;
        mask[bit->byte] =
            lit ? std::uint8_t(mask[bit->byte] | bit->bit) : std::uint8_t(mask[bit->byte] & ~bit->bit);
    }
    // An unchanged mask sends nothing, and `mask` still holds the slot as read.
    if (mask == before)
        return {};
    // The whole slot goes as one KeyColours write at its start offset.
    if (const CommandStatus sent =
            LightingCommands(commands).send({{{LightingWrite::Area::KeyColours, profile, std::uint16_t(start),
                                               std::vector<std::uint8_t>(mask.begin(), mask.end())}}});
        sent != CommandOk)
        return {Result::Failed, "the keyboard did not take the key lighting: " + describeStatus(sent)};
    return {};
}

} // namespace tesmarin::lighting
