/*
 * Maps the editor's controls and shown keys to record slots and reads those records from the
 * keyboard's active profile. G-key records are numbered from a first record per bank, so
 * gKeyRecord(1, 2) is kGKeyBankBFirstRecord + 2; a key's record is its row. readRecords always
 * fills both banks of G keys but fills the key buttons only for MarkScope::AllKeys, and returns
 * before setting profile when the active profile is outside the on-board range.
 */
#include "keys/keyrecords.h"

#include "device/commandset.h"

namespace tesmarin::keys {

int gKeyRecord(int bank, std::size_t g)
{
    // Any non-zero bank picks bank B.
    return (bank ? model::kGKeyBankBFirstRecord : model::kGKeyBankAFirstRecord) + int(g);
}

std::optional<int> recordOfControl(int controlId, int bank)
{
    // A control is tried as a G key first, then as a key button.
    if (const auto g = model::gKeyOfControl(controlId))
        return gKeyRecord(bank, *g);
    if (const auto key = model::keyButtonOfControl(controlId))
        return int(model::rowOf(key->keyId));
    return std::nullopt;
}

std::vector<int> recordsShown(int bank)
{
    // Order: the bank's G keys, then the key buttons in keyButtons() order.
    std::vector<int> records;
    for (std::size_t g = 0; g < model::GKeyCount; ++g)
        records.push_back(gKeyRecord(bank, g));
    for (const model::KeyButton& k : model::keyButtons())
        records.push_back(int(model::rowOf(k.keyId)));
    return records;
}

KeyRecords readRecords(storage::KeyboardSide& keyboard, MarkScope scope)
{
    KeyRecords records;
    records.scope = scope;
    const int profile = keyboard.activeProfile();
    // Only the three on-board profiles' areas are shown.
    if (profile < 0 || profile >= device::kProfileCount)
        return records;
    records.profile = profile;
    const auto read = [&keyboard, profile](int slot) {
        // A slot the keyboard does not answer reads as a value-initialised record.
        return keyboard.assignment(profile, slot).value_or(model::KeyAssignment{});
    };
    for (int bank = 0; bank < 2; ++bank)
        for (std::size_t g = 0; g < model::GKeyCount; ++g)
            records.gKeys[std::size_t(bank)][g] = read(gKeyRecord(bank, g));
    if (scope == MarkScope::AllKeys)
        for (std::size_t i = 0; i < model::KeyButtonCount; ++i)
            records.keys[i] = read(int(model::rowOf(model::keyButtons()[i].keyId)));
    // Macro names are read whatever the scope.
    records.macros = keyboard.macroNames();
    return records;
}

} // namespace tesmarin::keys
