#pragma once

// What a change of the lighting sends to the keyboard: sessions of writes,
// each session bracketed by begin and end. Worked out on the UI thread by
// LightingModel, sent in order on the keyboard thread by LightingCommands.

#include <cstdint>
#include <vector>

namespace tesmarin::lighting {

struct LightingWrite
{
    enum class Area
    {
        Params,     // offset within the profile's 42-byte lighting record
        KeyColours, // offset within the profile's 180-byte mask block
    };
    Area area = Area::Params;
    int profile = 0;
    std::uint16_t offset = 0;
    std::vector<std::uint8_t> bytes;
    bool operator==(const LightingWrite&) const = default;
};

using LightingSession = std::vector<LightingWrite>;
// Empty when the change sends nothing.
using LightingWrites = std::vector<LightingSession>;

} // namespace tesmarin::lighting
