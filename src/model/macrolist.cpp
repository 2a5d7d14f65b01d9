/*
 * Keeps an image's macro list consistent. smallestFreeMacroId and distinctMacroName scan the list
 * to pick an unused id and name for a new macro. isMacroPlayed and commitMacros walk every
 * PlayMacro record of every profile area through ProfileImage::recordAt. commitMacros fixes those
 * records against the edited copies first, then hands the copies to setMacros and rewrites the
 * header, so the stored macro count matches the list.
 */
#include "model/macrolist.h"

#include <algorithm>
#include <string>

namespace tesmarin::model {

std::uint16_t smallestFreeMacroId(std::span<const MacroRecord> macros)
{
    // Each candidate costs one pass over the list, so there are at most 100 passes; with ids 1, 2
    // and 4 used the result is 3.
    for (std::uint16_t id = 1; id <= kMaxMacroId; ++id)
        if (std::none_of(macros.begin(), macros.end(),
                         [id](const MacroRecord& m) { return m.macroId == id; }))
            return id;
    return 0;
}

// --- Commit ---------------------------------------------------------------------------

std::u16string distinctMacroName(std::span<const MacroRecord> macros, std::u16string_view name)
{
    const auto taken = [macros](std::u16string_view candidate) {
        return std::any_of(macros.begin(), macros.end(),
                           [candidate](const MacroRecord& m) { return m.name() == candidate; });
    };
    // What a record keeps of the name.
    std::u16string base(name.substr(0, MacroRecord::kMaxNameLength));
    if (!taken(base))
        return base;
    // The loop ends at the first free candidate: with "Run" and "Run (2)" taken, n = 3 gives "Run
    // (3)". The base is shortened so that base plus suffix still fits kMaxNameLength.
    for (std::size_t n = 2;; ++n) {
        std::u16string suffix = u" (";
        for (char c : std::to_string(n))
            suffix.push_back(char16_t(c));
        suffix.push_back(u')');
        std::u16string candidate = base.substr(0, MacroRecord::kMaxNameLength - suffix.size()) + suffix;
        if (!taken(candidate))
            return candidate;
    }
}

bool isMacroPlayed(const ProfileImage& image, std::uint16_t macroId)
{
    for (int area = 0; area < kProfileAreaCount; ++area)
        for (int index = 0; index < kRecordsPerArea; ++index) {
            const KeyAssignment* record = image.recordAt(area, index);
            if (record && record->kind == AssignmentKind::PlayMacro && record->value == macroId)
                return true;
        }
    return false;
}

int commitMacros(ProfileImage& image, std::vector<MacroRecord> macros)
{
    int changed = 0;
    for (int area = 0; area < kProfileAreaCount; ++area)
        for (int index = 0; index < kRecordsPerArea; ++index) {
            KeyAssignment* record = image.recordAt(area, index);
            if (!record || record->kind != AssignmentKind::PlayMacro)
                continue;
            // A record with value 0 names no macro yet and takes the first copy's id. With an
            // empty list it falls through, finds no macro with id 0, and is reset to Default.
            if (record->value == 0 && !macros.empty()) {
                record->value = macros.front().macroId;
                ++changed;
                continue;
            }
            const auto played = std::find_if(macros.begin(), macros.end(), [record](const MacroRecord& m) {
                return m.macroId == record->value;
            });
            // Gone, or its id freed and taken by a macro made since: not this key's macro.
            if (played == macros.end() || played->isNew == 1) {
                record->kind = AssignmentKind::Default;
                ++changed;
            }
        }
    // Cleared only after the loop above, which relies on isNew to spot an id that a macro made
    // since has taken.
    for (MacroRecord& macro : macros)
        macro.isNew = 0;
    // setMacros may cut the list to kMaxMacroCount, and rewriteHeader then reads the count from
    // that stored list.
    image.setMacros(std::move(macros));
    image.rewriteHeader();
    return changed;
}

} // namespace tesmarin::model
