/*
 * Holds the lighting panel's state and turns each user action into the writes that carry it to the
 * keyboard. applyLoaded fills the mode list, its combo lines, the three lighting records and the
 * profile's key masks from a load. The setters then change m_state and the current record or
 * key-colour block locally, and return LightingWrites for LightingCommands::send. mirror() hands
 * that local copy back as a LightingState, so a later load starts from it. The panel fold is kept
 * both in m_state and in the options.
 */
#include "lighting/lightingmodel.h"

#include <algorithm>

namespace tesmarin::lighting {

namespace {

using device::LightingRecord;
using Area = LightingWrite::Area;

// The mode that reset() selects. When the list lacks it, no line is selected.
constexpr int kResetMode = 5;
// Report-rate choices run 0..3. A stored value above 3 shows as 3.
constexpr int kMaxReportRate = 3;
// A stored colour choice above 3 shows as 0.
constexpr int kMaxColourChoice = 3;

// A byte read back as a 0/1 choice, or nullopt for anything else.
std::optional<int> choiceOf(std::uint8_t value)
{
    // 0 gives 0 and 1 gives 1. Any other byte, e.g. 2, gives nullopt, and callers fall back to a
    // default or the previous value.
    return value <= 1 ? std::optional<int>(value) : std::nullopt;
}

} // namespace

LightingModel::LightingModel(LightingOptions& options) : m_options(options) {}

bool LightingModel::setProfile(int profile)
{
    // An out-of-range profile leaves m_profile as it was.
    if (profile < 0 || profile >= device::kProfileCount)
        return false;
    m_profile = profile;
    return true;
}

device::LightingState LightingModel::mirror() const
{
    device::LightingState state;
    // Only the mode-list bytes of the settings are filled in. The rest stay as a default
    // LightingState holds them.
    std::copy(m_modes.begin(), m_modes.end(), state.settings.begin() + device::kModeListOffset);
    for (int p = 0; p < device::kProfileCount; ++p)
        state.params[std::size_t(p)] = m_records[std::size_t(p)].bytes();
    state.keyColours = keyColours();
    return state;
}

// Returns 0 on success and -1 when the load failed or its profile is invalid. Either way the
// previous list, lines and selection are gone.
int LightingModel::applyLoaded(const LoadedLighting& loaded)
{
    // The list is emptied before the keyboard is asked, so a failed read
    // leaves an empty combo.
    m_modes.fill(0);
    m_lines = ModeIndexTable();
    m_selectedLine.reset();
    if (loaded.status != device::CommandOk || !setProfile(loaded.profile))
        return -1;

    m_modes = device::modeListOf(loaded.state.settings);
    m_lines = ModeIndexTable(m_modes);
    // Masks are taken only when the user mode is offered. Otherwise the profile's previous block
    // stays.
    if (offersUserMode())
        m_keyColours[std::size_t(m_profile)] = loaded.state.keyColours;
    for (int p = 0; p < device::kProfileCount; ++p)
        m_records[std::size_t(p)] = LightingRecord(loaded.state.params[std::size_t(p)]);

    // The mode is set apart from takeRecord, which leaves it alone.
    m_state.mode = currentRecord().mode();
    takeRecord(currentRecord());
    m_state.fold = m_options.panelFold();
    // A mode that is not in the list leaves no line selected.
    const int line = m_lines.indexOf(m_state.mode);
    if (line >= 0)
        m_selectedLine = line;
    return 0;
}

// Everything but the mode, which follows the combo.
void LightingModel::takeRecord(const LightingRecord& record)
{
    m_state.brightness = record.brightness();
    m_state.speed = record.speed();
    m_state.userSlot = record.userSlot();
    m_state.direction = record.direction();
    // For example, a stored 6 shows as 3.
    m_state.reportRate = std::min<int>(record.reportRate(), kMaxReportRate);
    m_state.tool = choiceOf(record.tool()).value_or(0);
    m_state.colourChoice = record.colourChoice() <= kMaxColourChoice ? record.colourChoice() : 0;
    // Colour numbers start at 1, so entry i holds colour i + 1.
    for (std::size_t i = 0; i < m_state.colours.size(); ++i)
        m_state.colours[i] = *record.colour(int(i + 1));
    // The mode-7 flag is read only while the record's mode is 7. Otherwise, or for a byte other
    // than 0/1, the previous value stays.
    if (record.mode() == 7)
        m_state.mode7MultiColour = choiceOf(record.mode7MultiColour()).value_or(m_state.mode7MultiColour);
    m_state.triggerKind = choiceOf(record.triggerKind()).value_or(m_state.triggerKind);
    m_state.colour4MultiColour = record.colour4MultiColour() != 0;
    m_state.colour5MultiColour = record.colour5MultiColour() != 0;
}

std::optional<int> LightingModel::selectedLine() const
{
    return m_selectedLine;
}

const LightingRecord& LightingModel::record(int profile) const
{
    // Out-of-range profiles are clamped: -5 gives record 0, and 7 gives record 2.
    return m_records[std::size_t(std::clamp(profile, 0, device::kProfileCount - 1))];
}

PanelGroups LightingModel::visibleGroups() const
{
    // A closed panel shows no groups.
    return m_state.fold == PanelFold::Open ? lighting::visibleGroups(m_state.mode) : PanelGroups();
}

int LightingModel::sliderPosition(Slider slider) const
{
    return lighting::sliderPosition(slider,
                                    slider == Slider::Brightness ? m_state.brightness : m_state.speed);
}

bool LightingModel::showsUserKeys() const
{
    return m_state.fold == PanelFold::Open && m_state.mode == device::kUserMode && offersUserMode();
}

std::optional<std::size_t> LightingModel::slotOffset() const
{
    // A negative slot has no offset. keyColourOffset may also give none.
    if (m_state.userSlot < 0)
        return std::nullopt;
    return device::keyColourOffset(std::size_t(m_state.userSlot), 0);
}

std::optional<bool> LightingModel::isKeyLit(model::ControlId control) const
{
    const auto slot = slotOffset();
    const auto bit = device::maskBitOf(maskLedOfControl(control));
    if (!slot || !bit)
        return std::nullopt;
    // Tests the control's bit in the slot's byte of the profile's key-colour block.
    return (keyColours()[*slot + bit->byte] & bit->bit) != 0;
}

LightingSession LightingModel::paramsByte(std::size_t offset, std::uint8_t value)
{
    // The current record gets the same byte as the write, so the local copy matches what is sent.
    currentRecord().setByte(offset, value);
    return {{Area::Params, m_profile, std::uint16_t(offset), {value}}};
}

LightingWrites LightingModel::selectModeLine(std::optional<int> line)
{
    // A line without a mode clears the selection and sets the mode to -1. A mode that isNotKnown
    // stays selected, but nothing is written.
    const std::optional<int> mode = line ? m_lines.modeAt(*line) : std::nullopt;
    m_selectedLine = mode ? line : std::nullopt;
    m_state.mode = mode.value_or(-1);
    if (!mode || !isKnownMode(*mode))
        return {};
    return {paramsByte(LightingRecord::kModeOffset, std::uint8_t(*mode))};
}

LightingWrites LightingModel::setSliderPosition(Slider slider, int position)
{
    const std::optional<std::uint8_t> value = sliderValue(slider, position);
    int& stored = slider == Slider::Brightness ? m_state.brightness : m_state.speed;
    // A position sliderValue rejects, or one giving the stored value, sends nothing.
    if (!value || *value == stored)
        return {};
    stored = *value;
    const std::size_t offset =
        slider == Slider::Brightness ? LightingRecord::kBrightnessOffset : LightingRecord::kSpeedOffset;
    return {paramsByte(offset, *value)};
}

LightingWrites LightingModel::setDirection(std::uint8_t direction)
{
    m_state.direction = direction;
    return {paramsByte(LightingRecord::kDirectionOffset, direction)};
}

LightingWrites LightingModel::setColour(int number, device::Rgb colour)
{
    const auto offset = LightingRecord::colourOffset(number);
    if (!offset)
        return {};
    // Numbers start at 1, so colour 1 is entry 0.
    m_state.colours[std::size_t(number - 1)] = colour;
    currentRecord().setColour(number, colour);
    return {{{Area::Params, m_profile, std::uint16_t(*offset), {colour.red, colour.green, colour.blue}}}};
}

LightingWrites LightingModel::setUserSlot(int slot)
{
    if (slot < 0 || slot >= int(device::kKeyColourSlots))
        return {};
    m_state.userSlot = slot;
    // While the panel is closed the slot changes only locally and nothing is written.
    if (m_state.fold != PanelFold::Open)
        return {};
    return {paramsByte(LightingRecord::kUserSlotOffset, std::uint8_t(slot))};
}

LightingWrites LightingModel::setTool(KeyTool tool)
{
    m_state.tool = int(tool);
    return {paramsByte(LightingRecord::kToolOffset, std::uint8_t(tool))};
}

LightingWrites LightingModel::setReportRate(int choice)
{
    if (choice < 0 || choice > kMaxReportRate)
        return {};
    m_state.reportRate = choice;
    return {paramsByte(LightingRecord::kReportRateOffset, std::uint8_t(choice))};
}

LightingWrites LightingModel::toggleKey(model::ControlId control)
{
    // Masks change only while the user mode's line is the selected one.
    const int userModeLine = m_lines.indexOf(device::kUserMode);
    if (userModeLine < 0 || m_selectedLine != userModeLine)
        return {};
    const auto slot = slotOffset();
    const auto bit = device::maskBitOf(maskLedOfControl(control));
    if (!slot || !bit)
        return {};
    std::uint8_t& byte = m_keyColours[std::size_t(m_profile)][*slot + bit->byte];
    // A tool other than Light or Darken leaves the byte as it was and writes nothing.
    switch (m_state.tool) {
    case int(KeyTool::Light):
        byte |= bit->bit;
        break;
    case int(KeyTool::Darken):
        byte &= std::uint8_t(~bit->bit);
        break;
    default:
        return {};
    }
    // One byte goes to the keyboard, at the slot's offset plus the bit's byte.
    return {{{Area::KeyColours, m_profile, std::uint16_t(*slot + bit->byte), {byte}}}};
}

LightingWrites LightingModel::fillSlot(std::uint8_t value)
{
    const auto slot = slotOffset();
    if (!slot || !offersUserMode())
        return {};
    auto& block = m_keyColours[std::size_t(m_profile)];
    // The whole slot is set, so 0xFF lights every key and 0x00 darkens them all.
    std::fill_n(block.begin() + std::ptrdiff_t(*slot), device::kKeyColourSlotSize, value);
    return {{{Area::KeyColours, m_profile, std::uint16_t(*slot),
              std::vector<std::uint8_t>(device::kKeyColourSlotSize, value)}}};
}

LightingWrites LightingModel::lightAllKeys()
{
    return fillSlot(0xFF);
}

LightingWrites LightingModel::darkenAllKeys()
{
    return fillSlot(0x00);
}

LightingWrites LightingModel::reset()
{
    // The writes come out in this order: the mode write (when the reset mode is listed), then the
    // mask session, then the full reset record.
    const int line = m_lines.indexOf(kResetMode);
    LightingWrites writes = selectModeLine(line >= 0 ? std::optional<int>(line) : std::nullopt);

    if (offersUserMode()) {
        m_state.userSlot = 0;
        auto& block = m_keyColours[std::size_t(m_profile)];
        block = device::defaultKeyColourMap();
        LightingSession masks;
        // The default block is sent in kKeyColourResetPiece-sized writes inside one session.
        for (std::size_t offset = 0; offset < block.size(); offset += device::kKeyColourResetPiece)
            masks.push_back({Area::KeyColours, m_profile, std::uint16_t(offset),
                             std::vector<std::uint8_t>(block.begin() + std::ptrdiff_t(offset),
                                                       block.begin() + std::ptrdiff_t(offset) +
                                                           std::ptrdiff_t(device::kKeyColourResetPiece))});
        writes.push_back(std::move(masks));
    }

    // The reset record overwrites the current record from its first byte, including the mode byte
    // just set. Its write is the last one, so the keyboard ends with the reset record's bytes.
    const auto& reset = device::kLightingResetRecord;
    for (std::size_t offset = 0; offset < reset.size(); ++offset)
        currentRecord().setByte(offset, reset[offset]);
    // The panel shows what the keyboard now holds, so a later slider move
    // that matches it sends nothing and one that differs is sent.
    takeRecord(currentRecord());
    writes.push_back({{Area::Params, m_profile, 0, std::vector<std::uint8_t>(reset.begin(), reset.end())}});
    return writes;
}

void LightingModel::openPanel()
{
    m_state.fold = PanelFold::Open;
    // The fold is stored in the options, so the next applyLoaded restores it.
    m_options.setPanelFold(PanelFold::Open);
}

void LightingModel::closePanel()
{
    m_state.fold = PanelFold::Closed;
    m_options.setPanelFold(PanelFold::Closed);
}

} // namespace tesmarin::lighting
