#pragma once

// The rules of an image's macro list that hold wherever macros are added or
// committed: their ids, which records play a macro, and the commit of edited
// copies that keeps every key playing the macro it played.

#include "model/profileimage.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tesmarin::model {

inline constexpr std::uint16_t kMaxMacroId = 100;

// The smallest id of 1..100 no macro uses; 0 when all are used.
std::uint16_t smallestFreeMacroId(std::span<const MacroRecord> macros);

// The name itself when no macro has it, else the name with the smallest
// " (N)" from 2 up that no macro has, cut so that it fits a macro record.
std::u16string distinctMacroName(std::span<const MacroRecord> macros, std::u16string_view name);

// Whether a PlayMacro record of any profile area plays the macro.
bool isMacroPlayed(const ProfileImage& image, std::uint16_t macroId);

// Commits the working copies: every PlayMacro record of every area is
// reconciled with them (value 0 plays the first macro; a macro that is gone,
// or whose id a macro made since the editor opened has taken, leaves its keys
// to their default), then the copies, no longer new, replace the macro list.
// Returns the records changed. Hold ImageLock.
int commitMacros(ProfileImage& image, std::vector<MacroRecord> macros);

} // namespace tesmarin::model
