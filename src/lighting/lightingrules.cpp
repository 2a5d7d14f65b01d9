/*
 * Answers the lighting panel's layout questions from constant tables: which control groups each
 * mode id shows, which direction pictures and skin places a mode uses, and how slider positions
 * map to keyboard values. The group table is built at compile time from device::isKnownMode and
 * two short mode lists. isKnownMode and visibleGroups both read that table, so they agree for
 * every id. The two direction tables end in a fallback row, which rowOfMode returns for any mode
 * without a row of its own.
 */
#include "lighting/lightingrules.h"

#include <algorithm>

namespace tesmarin::lighting {

namespace {

// Modes that have no speed, and modes that have a direction.
constexpr std::array<int, 4> kModesWithoutSpeed = {5, 7, 25, device::kUserMode};
constexpr std::array<int, 8> kModesWithDirection = {1, 2, 3, 4, 15, 16, 27, 28};

constexpr bool contains(const auto& table, int value)
{
    return std::find(table.begin(), table.end(), value) != table.end();
}

// The visibility table, one entry per byte value a mode id can take.
constexpr std::array<PanelGroups, 256> kGroupsByMode = [] {
    // Ids that device::isKnownMode rejects keep the empty set, which is how visibleGroups and
    // isKnownMode report them as unknown. Example: mode 3 gets ModeAndBrightness, Speed and
    // Direction, while mode 5 gets ModeAndBrightness only.
    std::array<PanelGroups, 256> table{};
    for (int mode = 0; mode < int(table.size()); ++mode) {
        if (!device::isKnownMode(mode))
            continue;
        PanelGroups groups = PanelGroups().with(PanelGroup::ModeAndBrightness);
        if (!contains(kModesWithoutSpeed, mode))
            groups = groups.with(PanelGroup::Speed);
        if (contains(kModesWithDirection, mode))
            groups = groups.with(PanelGroup::Direction);
        if (mode == device::kUserMode)
            groups = groups.with(PanelGroup::UserMode);
        table[std::size_t(mode)] = groups;
    }
    return table;
}();

struct DirectionLookRow
{
    int mode; // 0: every mode without a row of its own
    DirectionLook first;
    DirectionLook second;
};
// The last row must be the mode-0 fallback, because rowOfMode never matches it by id and returns
// it whenever no earlier row matches.
constexpr std::array<DirectionLookRow, 3> kDirectionLooks = {{
    {3, {"kuosandown.bmp", "julong.bmp"}, {"kuosan.bmp", "julongdown.bmp"}},
    {15, {"updown.bmp", "downup.bmp"}, {"upup.bmp", "downdown.bmp"}},
    {0, {"leftdown.bmp", "rightup.bmp"}, {"leftup.bmp", "rightdown.bmp"}},
}};

struct DirectionPlacesRow
{
    int mode; // 0: every mode without a row of its own
    DirectionPlaces places;
};
// Modes 1, 2 and 3 share one set of places and mode 12 has its own; every other mode falls to the
// last row.
constexpr std::array<DirectionPlacesRow, 5> kDirectionPlaces = {{
    {1, {"CONTROL_BLFXStatic2", "CONTROL_BLFXLStaPic2", "CONTROL_BLFXRStaPic2"}},
    {2, {"CONTROL_BLFXStatic2", "CONTROL_BLFXLStaPic2", "CONTROL_BLFXRStaPic2"}},
    {3, {"CONTROL_BLFXStatic2", "CONTROL_BLFXLStaPic2", "CONTROL_BLFXRStaPic2"}},
    {12, {"CONTROL_BLFXStatic3", "CONTROL_BLFXLStaPic3", "CONTROL_BLFXRStaPic3"}},
    {0, {"CONTROL_BLFXStatic", "CONTROL_BLFXLStaPic", "CONTROL_BLFXRStaPic"}},
}};

// The row of a mode, or the last row (every other mode).
template <typename Row, std::size_t N> const Row& rowOfMode(const std::array<Row, N>& table, int mode)
{
    // The search stops before the last row, so a miss yields end() - 1, the fallback row; the
    // table must not be empty.
    const auto* found =
        std::find_if(table.begin(), table.end() - 1, [mode](const Row& row) { return row.mode == mode; });
    return *found;
}

// The keyboard's value at each slider position.
constexpr std::array<std::array<std::uint8_t, kSliderPositions>, 2> kSliderValues = {{
    {0, 1, 2, 3, 4}, // brightness
    {4, 3, 2, 1, 0}, // speed
}};

const std::array<std::uint8_t, kSliderPositions>& valuesOf(Slider slider)
{
    return kSliderValues[slider == Slider::Brightness ? 0 : 1];
}

} // namespace

bool isKnownMode(int mode)
{
    // Every known entry carries at least ModeAndBrightness, so a non-empty set means known; ids
    // outside 0-255 get no groups.
    return !visibleGroups(mode).empty();
}

ModeIndexTable::ModeIndexTable(const device::ModeList& modes)
{
    // A zero byte marks an empty slot and gets no line, and each kept mode's line number is the
    // count of lines before it. Example: modes {3, 0, 7} give lines (0, 3) and (1, 7).
    for (std::uint8_t mode : modes) {
        if (mode != 0)
            m_lines.push_back({int(m_lines.size()), mode});
    }
}

int ModeIndexTable::indexOf(int mode) const
{
    const auto found =
        std::find_if(m_lines.begin(), m_lines.end(), [mode](const Line& l) { return l.mode == mode; });
    return found == m_lines.end() ? -1 : found->line;
}

std::optional<int> ModeIndexTable::modeAt(int line) const
{
    if (line < 0 || line >= int(m_lines.size()))
        return std::nullopt;
    return m_lines[std::size_t(line)].mode;
}

PanelGroups visibleGroups(int mode)
{
    if (mode < 0 || mode >= int(kGroupsByMode.size()))
        return {};
    return kGroupsByMode[std::size_t(mode)];
}

const std::vector<PanelControl>& panelControls()
{
    // A function-local static is built on the first call, and the language runs that
    // initialisation once even when callers are concurrent.
    static const std::vector<PanelControl> controls = [] {
        std::vector<PanelControl> list = {
            {1146, PanelGroup::ModeAndBrightness},
            {1172, PanelGroup::ModeAndBrightness},
            {1178, PanelGroup::ModeAndBrightness},
            {1166, PanelGroup::Speed},
            {1179, PanelGroup::Speed},
            {1148, PanelGroup::Direction},
            {1149, PanelGroup::Direction},
            {1150, PanelGroup::Direction},
            {1173, PanelGroup::UserMode},
            {1156, PanelGroup::UserMode},
            {1208, PanelGroup::UserMode},
            {1207, PanelGroup::UserMode},
            {1163, PanelGroup::UserMode},
            {1164, PanelGroup::UserMode},
            {1165, PanelGroup::UserMode},
            {1198, PanelGroup::UserMode},
        };
        // Colour captions, buttons, pictures and texts the panel lays out but never shows.
        for (model::ControlId hidden :
             {1151, 1152, 1154, 1155, 1157, 1158, 1159, 1160, 1161, 1162, 1175, 1176, 1180, 1181, 1182,
              1183, 1184, 1186, 1187, 1188, 1189, 1190, 1191, 1192, 1193, 1194, 1195, 1196, 1197})
            list.push_back({hidden, std::nullopt});
        return list;
    }();
    return controls;
}

DirectionLook directionLook(int mode, int direction)
{
    const DirectionLookRow& row = rowOfMode(kDirectionLooks, mode);
    return direction == kFirstDirection ? row.first : row.second;
}

DirectionPlaces directionPlaces(int mode)
{
    return rowOfMode(kDirectionPlaces, mode).places;
}

std::optional<std::uint8_t> sliderValue(Slider slider, int position)
{
    if (position < 0 || position >= kSliderPositions)
        return std::nullopt;
    return valuesOf(slider)[std::size_t(position)];
}

int sliderPosition(Slider slider, int value)
{
    const auto& values = valuesOf(slider);
    // Each value row holds 0-4 exactly once, so after clamping the search always finds a position.
    // Example: speed value 7 clamps to 4 and stands at position 0.
    const int clamped = std::clamp(value, 0, kSliderPositions - 1);
    return int(std::find(values.begin(), values.end(), clamped) - values.begin());
}

model::LedIndex maskLedOfControl(model::ControlId control)
{
    // The G-key test comes first, so a G key maps to LED 0 whatever ledIndexOfControl would give
    // it.
    if (model::gKeyOfControl(control))
        return 0;
    if (control == model::FnControl)
        return model::FnLedIndex;
    return model::ledIndexOfControl(control);
}

} // namespace tesmarin::lighting
