#pragma once

// The lighting panel's state and its mirror of the keyboard's lighting,
// without widgets. Each user action changes the state at once and gives back
// the writes that carry it to the keyboard; the panel hands those to
// LightingCommands on the keyboard thread and never waits for them. Their
// results are not examined: the state keeps the user's value, and the next
// load shows what the keyboard holds.
//
// Threads: UI thread only (not thread-safe). It owns no keyboard access.

#include "device/lightingrecord.h"
#include "lighting/lightingcommands.h"
#include "lighting/lightingoptions.h"
#include "lighting/lightingrules.h"
#include "lighting/lightingwrites.h"

#include <array>
#include <optional>

namespace tesmarin::lighting {

// What the panel shows, taken from the current profile's record on load.
struct LightingPanelState
{
    int mode = -1; // -1: no mode line selected
    int brightness = 0;
    int speed = 0;    // the keyboard's value; the slider shows 4 - speed
    int userSlot = 0; // the mask mode 254 shows; only 0-9 have one
    int direction = kSecondDirection;
    int reportRate = 0;
    int tool = 0; // 0 light keys, 1 darken keys
    int colourChoice = 0;
    std::array<device::Rgb, device::LightingRecord::kColourCount> colours{};
    int mode7MultiColour = 0;
    int triggerKind = 0;
    bool colour4MultiColour = false;
    bool colour5MultiColour = false;
    PanelFold fold = PanelFold::Closed;
};

enum class KeyTool
{
    Light = 0,
    Darken = 1,
};

class LightingModel
{
public:
    explicit LightingModel(LightingOptions& options);

    // The profile whose lighting the panel shows (0-2); false, nothing
    // changed, for any other.
    bool setProfile(int profile);
    int profile() const { return m_profile; }

    // What a load starts from: a piece the keyboard does not answer keeps
    // the mirror's bytes.
    device::LightingState mirror() const;
    // Takes a load's result. 0; -1 when the settings could not be read: then
    // the mode list is empty and the records and the state stay as they were.
    // Reads whether the panel was left open.
    int applyLoaded(const LoadedLighting& loaded);

    const LightingPanelState& state() const { return m_state; }
    const ModeIndexTable& modeLines() const { return m_lines; }
    std::optional<int> selectedLine() const;
    const device::ModeList& modeList() const { return m_modes; }
    bool offersUserMode() const { return device::modeListHas(m_modes, device::kUserMode); }
    const device::LightingRecord& record(int profile) const;
    // The shown profile's masks.
    const device::KeyColourMap& keyColours() const { return m_keyColours[std::size_t(m_profile)]; }

    // The groups of controls to show now: none while the panel is closed.
    PanelGroups visibleGroups() const;
    int sliderPosition(Slider slider) const;
    DirectionLook directionLook() const { return lighting::directionLook(m_state.mode, m_state.direction); }
    DirectionPlaces directionPlaces() const { return lighting::directionPlaces(m_state.mode); }
    // Whether the key grid shows the current slot's mask: panel open, mode
    // 254 selected, and a keyboard that has mode 254.
    bool showsUserKeys() const;
    // Whether a key button's LED is lit in the current slot; nullopt when the
    // slot has no mask (a slot outside 0-9).
    std::optional<bool> isKeyLit(model::ControlId control) const;

    // User actions. Each changes the state and the mirror and returns what
    // to send (nothing when there is nothing to write).
    LightingWrites selectModeLine(std::optional<int> line);
    LightingWrites setSliderPosition(Slider slider, int position);
    LightingWrites setDirection(std::uint8_t direction);
    LightingWrites setColour(int number, device::Rgb colour);
    LightingWrites setUserSlot(int slot);
    LightingWrites setTool(KeyTool tool);
    LightingWrites setReportRate(int choice);
    LightingWrites toggleKey(model::ControlId control);
    LightingWrites lightAllKeys();
    LightingWrites darkenAllKeys();
    // Mode 5, then (with mode 254) the default masks, then the reset record.
    LightingWrites reset();

    // Nothing is sent; the option file remembers the fold.
    void openPanel();
    void closePanel();

private:
    device::LightingRecord& currentRecord() { return m_records[std::size_t(m_profile)]; }
    void takeRecord(const device::LightingRecord& record);
    LightingSession paramsByte(std::size_t offset, std::uint8_t value);
    LightingWrites fillSlot(std::uint8_t value);
    std::optional<std::size_t> slotOffset() const;

    LightingOptions& m_options;
    int m_profile = 0;
    device::ModeList m_modes{};
    ModeIndexTable m_lines;
    std::optional<int> m_selectedLine;
    std::array<device::LightingRecord, device::kProfileCount> m_records{};
    std::array<device::KeyColourMap, device::kProfileCount> m_keyColours{};
    LightingPanelState m_state;
};

} // namespace tesmarin::lighting
