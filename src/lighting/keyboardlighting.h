#pragma once

// Lighting changes made from outside the window (the command-line tool and
// the session interface): a profile's lighting fields, and a user-mode key
// mask edited by key names. Each reads what it needs from the keyboard,
// checks the change against it and sends it in one session, so both callers
// do the same and say the same.
//
// Threads: the caller's (the tool's main thread, the GUI's keyboard worker);
// the command set serialises the traffic.

#include "device/commandset.h"
#include "device/lightingrecord.h"
#include "lighting/lightingwrites.h"
#include "model/keybuttons.h"
#include "model/keycatalog.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tesmarin::lighting {

// The report-rate choices 0..3 (the window's four report buttons, in order)
// in reports per second.
inline constexpr std::array<int, 4> kReportRatesHz = {1000, 500, 250, 125};
// The choice of a rate in Hz; none for a rate the keyboard does not offer.
std::optional<int> reportRateChoiceOf(int hz);

// What the keyboard's commands answered, in words ("the keyboard did not answer").
std::string describeStatus(device::CommandStatus status);

// "#RRGGBB" (either case); none when malformed.
std::optional<device::Rgb> parseHexColour(std::string_view text);
// "#RRGGBB", upper case.
std::string hexColour(device::Rgb colour);
// "first" or "second": any value but the first direction's shows as the second.
const char* directionName(std::uint8_t direction);

// Fields of a profile's lighting record to write; those not given stay.
struct LightingFields
{
    std::optional<int> mode;       // a lighting mode id (1-28, 254)
    std::optional<int> brightness; // 0-4
    std::optional<int> speed;      // the keyboard's speed value, 0-4
    std::optional<int> userSlot;   // the mask the user mode shows, 0-9
    std::optional<std::uint8_t> direction;
    std::vector<std::pair<int, device::Rgb>> colours; // colour number 1-5

    bool empty() const
    {
        return !mode && !brightness && !speed && !userSlot && !direction && colours.empty();
    }
};

// The record writes of the fields for profile 0..2; none with `error` naming
// the first value out of range.
std::optional<LightingSession> fieldWrites(int profile, const LightingFields& fields, std::string& error);

// How a change ended. `message` says why it did not, as the user reads it.
struct ChangeOutcome
{
    enum class Result
    {
        Done,
        Refused, // the change does not fit this keyboard (a mode it lacks): the caller's mistake
        Failed,  // the keyboard did not answer or did not take it
    };
    Result result = Result::Done;
    std::string message;
};

// Reads the lighting (settings and the three records); with writes, checks a
// new mode against the keyboard's mode list, sends them and puts them into
// `state` as the keyboard now holds them. `profile` 0..2.
ChangeOutcome changeLighting(device::CommandSet& commands, int profile, const LightingSession& writes,
                             device::LightingState& state);

// --- User-mode key masks -------------------------------------------------

// A key's name as the user reads it (English): the key catalogue's text.
using KeyNamer = std::function<std::string(model::KeyId key)>;

// The LEDs a key name stands for: every key button whose name it is (letters'
// case aside), Fn, and G1-G9 (which share the first LED). Empty: no key.
std::vector<model::LedIndex> ledsOfKeyName(const std::string& name, const KeyNamer& keyName);
// The names of the keys lit in a mask, in the order of the key buttons, then Fn.
std::vector<std::string> litKeyNames(const device::KeyMask& mask, const KeyNamer& keyName);

struct MaskEdit
{
    enum class Fill
    {
        Keep,
        All,
        None,
    };
    Fill fill = Fill::Keep;
    std::vector<std::pair<model::LedIndex, bool>> changes; // LED, lit; after the fill
};

// Reads slot 0..9 of profile 0..2's masks, edits it and sends it when it
// changed; `mask` is the slot as the keyboard now holds it.
ChangeOutcome changeKeyMask(device::CommandSet& commands, int profile, int slot, const MaskEdit& edit,
                            device::KeyMask& mask);

} // namespace tesmarin::lighting
