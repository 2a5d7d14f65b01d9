/*
 * Checks the lighting rules the panel model relies on: ModeIndexTable turning the keyboard's mode
 * list into combo lines, which modes count as known and which control groups each one shows, the
 * direction captions and pictures, the mapping between slider positions and stored values, and the
 * mask LED of each key button.
 */
#include "lighting/lightingrules.h"

#include <gtest/gtest.h>

using namespace tesmarin;
using namespace tesmarin::lighting;

namespace {

// Slots past the given modes stay 0, which the table treats as empty.
device::ModeList modeList(std::initializer_list<std::uint8_t> slots)
{
    device::ModeList modes{};
    std::copy(slots.begin(), slots.end(), modes.begin());
    return modes;
}

} // namespace

TEST(ModeIndexTable, LinesAreTheListedModesInSlotOrder)
{
    const ModeIndexTable table(modeList({5, 1}));
    EXPECT_EQ(table.lines(), (std::vector<ModeIndexTable::Line>{{0, 5}, {1, 1}}));
    EXPECT_EQ(table.modeAt(1), 1);
    EXPECT_EQ(table.indexOf(1), 1);
    EXPECT_EQ(table.indexOf(7), -1);
    EXPECT_FALSE(table.modeAt(2));
    EXPECT_FALSE(table.modeAt(-1));
}

TEST(ModeIndexTable, EmptySlotsAreSkippedAndTheFirstLineOfAModeWins)
{
    const ModeIndexTable table(modeList({0, 9, 0, 254, 9, 200}));
    EXPECT_EQ(table.lines(), (std::vector<ModeIndexTable::Line>{{0, 9}, {1, 254}, {2, 9}, {3, 200}}));
    EXPECT_EQ(table.indexOf(9), 0);
    EXPECT_EQ(table.indexOf(0), -1);
}

TEST(ModeIndexTable, EveryLineOfAFullListRoundTrips)
{
    device::ModeList modes{};
    // All 32 slots are non-zero, with 254 last, so every slot yields a line.
    for (std::size_t i = 0; i < modes.size(); ++i)
        modes[i] = std::uint8_t(i == 31 ? 254 : i + 1);
    const ModeIndexTable table(modes);
    ASSERT_EQ(table.lines().size(), 32u);
    for (const ModeIndexTable::Line& line : table.lines()) {
        EXPECT_EQ(table.modeAt(line.line), line.mode);
        EXPECT_EQ(table.indexOf(line.mode), line.line);
    }
}

TEST(LightingRules, VisibilityOfEachMode)
{
    const PanelGroups base = PanelGroups().with(PanelGroup::ModeAndBrightness);
    const PanelGroups withSpeed = base.with(PanelGroup::Speed);
    const PanelGroups withDirection = withSpeed.with(PanelGroup::Direction);
    const struct
    {
        int mode;
        PanelGroups groups;
    } cases[] = {
        {5, base},
        {7, base},
        {25, base},
        {1, withDirection},
        {2, withDirection},
        {3, withDirection},
        {4, withDirection},
        {15, withDirection},
        {16, withDirection},
        {27, withDirection},
        {28, withDirection},
        {6, withSpeed},
        {12, withSpeed},
        {26, withSpeed},
        {254, base.with(PanelGroup::UserMode)},
        {0, PanelGroups()},
        {29, PanelGroups()},
        {253, PanelGroups()},
        {255, PanelGroups()},
        {-1, PanelGroups()},
        {300, PanelGroups()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(visibleGroups(c.mode), c.groups) << "mode " << c.mode;
}

TEST(LightingRules, KnownModesAreOneToTwentyEightAndTheUserMode)
{
    // Running from -1 to 256 covers both sides of every boundary: 0/1, 28/29, 253/254/255 and the
    // byte's limits.
    for (int mode = -1; mode <= 256; ++mode)
        EXPECT_EQ(isKnownMode(mode), (mode >= 1 && mode <= 28) || mode == 254) << mode;
}

TEST(LightingRules, EveryGroupedControlOnceAndTheToggleNever)
{
    std::vector<model::ControlId> seen;
    for (const PanelControl& c : panelControls()) {
        EXPECT_EQ(std::count(seen.begin(), seen.end(), c.control), 0) << c.control;
        seen.push_back(c.control);
    }
    // 1167 and 1171 are always shown, so they must not belong to any group.
    for (model::ControlId alwaysShown : {1167, 1171})
        EXPECT_EQ(std::count(seen.begin(), seen.end(), alwaysShown), 0);
    const auto groupOf = [](model::ControlId id) {
        for (const PanelControl& c : panelControls())
            if (c.control == id)
                return c.group;
        return std::optional<PanelGroup>();
    };
    EXPECT_EQ(groupOf(1179), PanelGroup::Speed);
    EXPECT_EQ(groupOf(1198), PanelGroup::UserMode);
    EXPECT_EQ(groupOf(1150), PanelGroup::Direction);
    // 1194 has no group.
    EXPECT_EQ(groupOf(1194), std::nullopt);
}

TEST(LightingRules, DirectionLooks)
{
    const struct
    {
        int mode;
        int direction;
        DirectionLook look;
    } cases[] = {
        {3, 255, {"kuosandown.bmp", "julong.bmp"}}, {3, 0, {"kuosan.bmp", "julongdown.bmp"}},
        {3, 7, {"kuosan.bmp", "julongdown.bmp"}},   {15, 255, {"updown.bmp", "downup.bmp"}},
        {15, 0, {"upup.bmp", "downdown.bmp"}},      {1, 255, {"leftdown.bmp", "rightup.bmp"}},
        {1, 0, {"leftup.bmp", "rightdown.bmp"}},    {-1, 255, {"leftdown.bmp", "rightup.bmp"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(directionLook(c.mode, c.direction), c.look) << c.mode << "/" << c.direction;
}

TEST(LightingRules, DirectionPlaces)
{
    const DirectionPlaces second{"CONTROL_BLFXStatic2", "CONTROL_BLFXLStaPic2", "CONTROL_BLFXRStaPic2"};
    const DirectionPlaces third{"CONTROL_BLFXStatic3", "CONTROL_BLFXLStaPic3", "CONTROL_BLFXRStaPic3"};
    const DirectionPlaces plain{"CONTROL_BLFXStatic", "CONTROL_BLFXLStaPic", "CONTROL_BLFXRStaPic"};
    // Modes 1 to 3 use the second place set, 12 the third, and all others, including 254 and -1,
    // the plain one.
    const std::pair<int, DirectionPlaces> cases[] = {{1, second}, {2, second}, {3, second},  {12, third},
                                                     {4, plain},  {15, plain}, {254, plain}, {-1, plain}};
    for (const auto& [mode, places] : cases)
        EXPECT_EQ(directionPlaces(mode), places) << mode;
}

TEST(LightingRules, SliderPositionsAndValuesRoundTrip)
{
    // Brightness stores the position itself. Speed is reversed: value = 4 − position.
    const std::pair<Slider, std::array<int, 5>> valuesByPosition[] = {
        {Slider::Brightness, {0, 1, 2, 3, 4}},
        {Slider::Speed, {4, 3, 2, 1, 0}},
    };
    for (const auto& [slider, values] : valuesByPosition) {
        for (int position = 0; position < kSliderPositions; ++position) {
            const auto value = sliderValue(slider, position);
            ASSERT_TRUE(value);
            EXPECT_EQ(*value, values[std::size_t(position)]);
            EXPECT_EQ(sliderPosition(slider, *value), position);
        }
        EXPECT_FALSE(sliderValue(slider, -1));
        EXPECT_FALSE(sliderValue(slider, 5));
    }
}

TEST(LightingRules, OddKeyboardValuesStandAtTheNearerEndOfTheSlider)
{
    // Out-of-range values clamp to the nearer end. Because speed is reversed, speed 200 stands at
    // position 0.
    EXPECT_EQ(sliderPosition(Slider::Brightness, 200), 4);
    EXPECT_EQ(sliderPosition(Slider::Brightness, -3), 0);
    EXPECT_EQ(sliderPosition(Slider::Speed, 200), 0);
    EXPECT_EQ(sliderPosition(Slider::Speed, 1), 3);
}

TEST(LightingRules, MaskLedOfEachKindOfButton)
{
    // Every G key maps to LED 0. A control that is not a key button, such as 5, also returns 0.
    for (model::ControlId g : model::gKeyControls())
        EXPECT_EQ(maskLedOfControl(g), 0) << g;
    EXPECT_EQ(maskLedOfControl(model::FnControl), 45);
    EXPECT_EQ(maskLedOfControl(1058), 11);  // A
    EXPECT_EQ(maskLedOfControl(1111), 141); // Num +
    EXPECT_EQ(maskLedOfControl(5), 0);      // no key button
}
