#pragma once

// The summaries of the key and G-key buttons: a button shows marked when its
// record in the active profile assigns something, and its tooltip names the
// key and what it does ("A → Key (B)").

#include "keys/keyrecords.h"
#include "model/keycatalog.h"
#include "presentation/languagetexts.h"

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tesmarin::keys {

// The keyboard functions a key can be given, by function index: the
// language keys of their names.
inline constexpr std::array<std::string_view, 11> kFunctionTextKeys = {
    "FUNC_KEY_DESC1", "FUNC_KEY_DESC2",  "FUNC_KEY_DESC3", "FUNC_KEY_DESC4",
    "FUNC_KEY_DESC5", "FUNC_KEY_DESC6",  "FUNC_KEY_DESC7", "FUNC_KEY_DESC8",
    "FUNC_KEY_DESC9", "FUNC_KEY_DESC10", "FUNC_KEY_DESC11"};

// The summary of one record: the label, then, for a record that assigns
// something, what it assigns. Never longer than `limit` characters.
std::string summaryText(std::string_view label, const model::KeyAssignment& record,
                        std::span<const MacroName> macros, const model::TextLookup& text,
                        std::size_t limit = presentation::kMaxTextChars);

// Whether a record shows as assigned: any kind but Default, except kinds
// this program does not know, which the keyboard gets as the key's default.
bool showsAssigned(const model::KeyAssignment& record);

// The label of a key button (its key's text) or a G-key button ("G1"...);
// empty for any other control.
std::string summaryLabel(int controlId, const model::TextLookup& text);

// What one button shows.
struct ButtonSummary
{
    int controlId = 0;
    bool marked = false;
    std::string text;
};

// The summaries of the buttons in the records' scope, the G keys of `bank`
// first; none when no profile is known.
std::vector<ButtonSummary> buttonSummaries(const KeyRecords& records, int bank,
                                           const model::TextLookup& text);

} // namespace tesmarin::keys
