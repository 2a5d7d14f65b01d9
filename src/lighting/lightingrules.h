#pragma once

// The lighting panel's rules that are not about the wire: which combo line
// stands for which mode, which controls each mode shows, the direction
// pictures and places, the slider positions, and the LED a key button
// stands for in a user-mode mask. Pure data and pure functions.

#include "device/lightingrecord.h"
#include "model/keybuttons.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tesmarin::lighting {

// The mode ids the panel knows: 1-28 and the user-defined mode.
bool isKnownMode(int mode);

// The mode combo's lines: the keyboard's mode list without its empty slots,
// in slot order, each line with the mode id it stands for.
class ModeIndexTable
{
public:
    struct Line
    {
        int line;
        int mode;
        bool operator==(const Line&) const = default;
    };

    ModeIndexTable() = default;
    explicit ModeIndexTable(const device::ModeList& modes);

    const std::vector<Line>& lines() const { return m_lines; }
    // The first line standing for that mode, or -1.
    int indexOf(int mode) const;
    // The mode a line stands for; nullopt for no such line.
    std::optional<int> modeAt(int line) const;

private:
    std::vector<Line> m_lines;
};

// Groups of panel controls that are shown or hidden together.
enum class PanelGroup : std::uint8_t
{
    ModeAndBrightness = 1 << 0, // mode combo, brightness caption and slider
    Speed = 1 << 1,
    Direction = 1 << 2,
    UserMode = 1 << 3, // the user-mode controls of mode 254
};

class PanelGroups
{
public:
    constexpr PanelGroups() = default;
    constexpr explicit PanelGroups(std::uint8_t bits) : m_bits(bits) {}
    constexpr bool has(PanelGroup group) const { return (m_bits & std::uint8_t(group)) != 0; }
    constexpr PanelGroups with(PanelGroup group) const { return PanelGroups(m_bits | std::uint8_t(group)); }
    constexpr bool empty() const { return m_bits == 0; }
    constexpr bool operator==(const PanelGroups&) const = default;

private:
    std::uint8_t m_bits = 0;
};

// The groups a mode shows while the panel is open; none for an id outside
// the known set (the mode combo hides too).
PanelGroups visibleGroups(int mode);

// Which group each panel control belongs to. Controls of no group stay
// hidden in every state; the lighting toggle and its caption are never
// hidden and are not listed.
struct PanelControl
{
    model::ControlId control;
    std::optional<PanelGroup> group;
};
const std::vector<PanelControl>& panelControls();

// The two direction pictures' files for a mode and a stored direction (any
// value other than 255 shows the second direction as chosen).
struct DirectionLook
{
    std::string_view first;
    std::string_view second;
    bool operator==(const DirectionLook&) const = default;
};
inline constexpr std::uint8_t kFirstDirection = 255;
inline constexpr std::uint8_t kSecondDirection = 0;
DirectionLook directionLook(int mode, int direction);

// The skin keys whose x and y the direction caption and pictures move to.
struct DirectionPlaces
{
    std::string_view caption;
    std::string_view first;
    std::string_view second;
    bool operator==(const DirectionPlaces&) const = default;
};
DirectionPlaces directionPlaces(int mode);

// Both sliders have positions 0-4; brightness is the position, the speed
// slider runs the other way (position 0 is speed 4).
enum class Slider
{
    Brightness,
    Speed,
};
inline constexpr int kSliderPositions = 5;
// The keyboard's value for a position; nullopt outside 0-4.
std::optional<std::uint8_t> sliderValue(Slider slider, int position);
// The position showing a keyboard value; a value past the slider's range
// stands at the nearer end.
int sliderPosition(Slider slider, int value);

// The LED a key button stands for in a user-mode mask: 0 for the G keys,
// 45 for Fn, the key's own LED otherwise (0 for a control that is no key).
model::LedIndex maskLedOfControl(model::ControlId control);

} // namespace tesmarin::lighting
