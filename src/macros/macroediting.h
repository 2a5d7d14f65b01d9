#pragma once

// The rules of editing macros, as the macro editor applies them to its
// working copies: the events of one macro with the row the user selected,
// inserting with the hand-over of delays, the recorder's timing, typed delays
// and repeat counts, and the names of new macros. The rules of the image's
// macro list itself (ids, the commit) are in model/macrolist.h. No state of
// its own beyond the objects below; not thread-safe.

#include "model/macrolist.h"
#include "model/profileimage.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tesmarin::macros {

using model::KeyDirection;
using model::KeyId;
using model::MacroEvent;
using model::MacroRecord;
using model::NoKey;

inline constexpr std::uint32_t kMaxTypedDelayMs = 40000;
inline constexpr std::uint32_t kTypedDelayStepMs = 10;
// Every recorded pause when the record-delay setting is off.
inline constexpr std::uint32_t kFixedRecordedDelayMs = 50;
// The pause before the release of a key that reports only its release.
inline constexpr std::uint32_t kReleaseOnlyPressDelayMs = 2;
inline constexpr int kMinRepeatCount = 1;
inline constexpr int kMaxRepeatCount = 255;

// A delay typed into the event list.
struct TypedDelay
{
    bool accepted = false; // false: the event keeps its delay (nothing or no number typed)
    bool capped = false;   // above the maximum (or negative): the user is told so
    std::uint32_t delayMs = 0;
};
// Read as a decimal number; above 40000 (or negative) becomes 40000; then down
// to a multiple of 10.
TypedDelay readTypedDelay(std::string_view text);

// A pause as a macro on the keyboard keeps it: at most 40000 ms, in steps of
// 10 ms (down to the step below).
std::uint32_t keptDelay(std::uint64_t delayMs);

// The repeat count typed: below 1 is 1, above 255 is 255; no number is 1.
int readRepeatCount(std::string_view text);

// The events of the macro being edited, with the selected row.
class MacroEventList
{
public:
    enum class Move
    {
        Top,
        Up,
        Down,
        Bottom,
    };
    // Where an event goes, and whether it becomes the selected row.
    enum class InsertAt
    {
        End,
        AfterSelected, // at the end when no row is selected
    };
    enum class AfterInsert
    {
        KeepSelection,
        SelectIt,
    };

    MacroEventList() = default;
    explicit MacroEventList(std::span<const MacroEvent> events) : m_events(events.begin(), events.end()) {}

    const std::vector<MacroEvent>& events() const { return m_events; }
    std::optional<std::size_t> selected() const { return m_selected; }
    void select(std::optional<std::size_t> row);

    // Inserts the event after the selected row (when asked and one is) or at
    // the end. The row above takes the event's delay and the new row the delay
    // that row had: a recorded pause is the pause after the event before.
    // The row's position; none when the list already holds 2000 events.
    std::optional<std::size_t> insert(MacroEvent event, InsertAt where, AfterInsert then);
    // Removes the selected row; the next row (the previous one after the
    // last) becomes selected. Its delay goes with it.
    bool removeSelected();
    void clear();
    // Moves the selected row with its delay, clamped to the list.
    void moveSelected(Move move);
    void setDelay(std::size_t row, std::uint32_t delayMs);
    void setKey(std::size_t row, KeyId key);
    void setDirection(std::size_t row, KeyDirection direction);

private:
    std::vector<MacroEvent> m_events;
    std::optional<std::size_t> m_selected;
};

// Turns the key events the recorder catches into the events it inserts,
// with their delays from the window system's timestamps (milliseconds).
class MacroRecorder
{
public:
    struct KeyEvent
    {
        KeyId key = NoKey;
        KeyDirection direction = KeyDirection::Down;
        bool repeat = false; // auto-repeat of a held key (its presses and the releases between them)
        std::uint64_t timestampMs = 0;
    };

    // Starts measuring from `nowMs`. recordDelays: the record-delay setting.
    void start(std::uint64_t nowMs, bool recordDelays);
    // The events to insert for one key event, in order: none for an
    // auto-repeat event; a release-only key gets a press of its own first.
    // With the record-delay setting each pause is the measured one as the
    // keyboard keeps it (keptDelay), so the list shows what is played.
    std::vector<MacroEvent> record(const KeyEvent& event);

private:
    std::uint64_t m_last = 0;
    bool m_recordDelays = false;
};

// Whether a name begins with the prefix, letters of A-Z in either case.
bool nameBeginsWith(std::u16string_view name, std::u16string_view prefix);
// The next generated name: prefix and counter (counted on first), skipping
// numbers whose name begins another macro's name.
std::u16string nextMacroName(std::span<const MacroRecord> macros, std::u16string_view prefix, int& counter);
// A macro made in the editor: the name (cut to 249 characters), one
// repetition, marked new.
MacroRecord newMacro(std::u16string_view name, std::uint16_t id);

} // namespace tesmarin::macros
