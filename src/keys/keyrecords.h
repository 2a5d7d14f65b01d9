#pragma once

// Which record of a profile area each button of the keyboard picture edits,
// and the records of the active profile that the buttons show: enough to
// mark the buttons that assign something and to name what they do.

#include "model/keybuttons.h"
#include "model/profileimage.h"
#include "storage/keyboardside.h"

#include <array>
#include <optional>
#include <vector>

namespace tesmarin::keys {

using storage::MacroName;

// The index of record `slot` of `layer` in the edit image's records.
constexpr int recordIndex(int layer, int slot)
{
    return slot + model::kRecordsPerArea * layer;
}

// The record of G key `g` (0 for G1) in bank `bank` (0 A, 1 B).
int gKeyRecord(int bank, std::size_t g);
// The record a button edits in that bank; none for a button that carries no
// assignment (D1-D6, Fn, every other control).
std::optional<int> recordOfControl(int controlId, int bank);
// Every record the buttons show in that bank: the G keys, then the keys in
// model::keyButtons() order.
std::vector<int> recordsShown(int bank);

enum class MarkScope
{
    GKeys,
    AllKeys,
};

// What the buttons assign in the active profile, read from the edit image.
struct KeyRecords
{
    int profile = -1; // -1: no profile known, nothing to show
    MarkScope scope = MarkScope::AllKeys;
    std::array<model::KeyAssignment, model::KeyButtonCount> keys{};            // in keyButtons() order
    std::array<std::array<model::KeyAssignment, model::GKeyCount>, 2> gKeys{}; // by bank, G1-G9
    std::vector<MacroName> macros;
};

// Reads the records of the keyboard's active profile (on the keyboard's
// worker; the reads take the image lock).
KeyRecords readRecords(storage::KeyboardSide& keyboard, MarkScope scope);

} // namespace tesmarin::keys
