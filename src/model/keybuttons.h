#pragma once

// The main window's key buttons: one per physical key, with the light that
// belongs to it, plus the nine G-key buttons, which have no KeyId.

#include "model/keycatalog.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace tesmarin::model {

// A dialog control identifier.
using ControlId = int;
// Index of a key's light in the keyboard's per-key colour bit sets.
using LedIndex = std::uint8_t;

inline constexpr std::size_t KeyButtonCount = 104;
// The per-key colour bit sets are 18 bytes long: LED indices 0-143.
inline constexpr std::size_t LedIndexCount = 144;
inline constexpr std::size_t GKeyCount = 9;
// The Fn key has a button but no KeyId: it only takes part in per-key lighting.
inline constexpr ControlId FnControl = 1174;
inline constexpr LedIndex FnLedIndex = 45;

struct KeyButton
{
    ControlId controlId;
    KeyId keyId;
    LedIndex ledIndex;
};

// In stored order: the order in which the main window and the summaries
// walk the buttons.
const std::array<KeyButton, KeyButtonCount>& keyButtons();
// G1 ... G9.
const std::array<ControlId, GKeyCount>& gKeyControls();

// The LED of a key button (the last entry with that control wins); 0 when
// the control is not a key button.
LedIndex ledIndexOfControl(ControlId control);
// The first key button with that control.
std::optional<KeyButton> keyButtonOfControl(ControlId control);
// 0 for G1 ... 8 for G9.
std::optional<std::size_t> gKeyOfControl(ControlId control);

} // namespace tesmarin::model
