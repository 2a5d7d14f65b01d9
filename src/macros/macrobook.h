#pragma once

// The macro editor's working copies of the edit image's macros: the list in
// its order, the macro being edited (the current one) with its events, and
// the rules of adding, renaming, deleting and importing. The editor shows
// the book and the edit image only changes when the copies are committed.
//
// The repeat count of the current macro is what the user typed; each call
// that leaves the current macro (or hands the copies out) takes it, so that
// it is kept with the macro's events.
//
// Not thread-safe; one book per editor, for the program's whole run (the
// numbers of generated names keep counting across openings).

#include "macros/macroediting.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tesmarin::macros {

class MacroBook
{
public:
    // The copies of an opening: at most 100, none new, none current.
    void load(std::vector<MacroRecord> macros);
    void clear();

    const std::vector<MacroRecord>& macros() const { return m_macros; }
    bool empty() const { return m_macros.empty(); }
    // Whether another macro fits.
    bool hasRoom() const { return m_macros.size() < model::kMaxMacroCount; }

    // The macro being edited; none when the list is empty or none was chosen.
    std::optional<std::size_t> current() const { return m_current; }
    const MacroRecord* currentMacro() const;
    // Its id; 0 when none is current.
    std::uint16_t currentMacroId() const;
    // Its events, as edited so far (the macro itself gets them back when it
    // stops being current or the copies are handed out).
    MacroEventList& events() { return m_events; }
    const MacroEventList& events() const { return m_events; }

    // Makes `index` current (none, or an index past the list: none), first
    // keeping the events and repeat count of the one before.
    void setCurrent(std::optional<std::size_t> index, int repeatCount);
    // The macro an opening shows for a record that plays `macroId`: that
    // macro, or the first when it plays none or one that is gone; none when
    // the list is empty.
    std::optional<std::size_t> indexOfPlayed(std::uint32_t macroId) const;

    // The next generated name ("Macro1", ...), skipping numbers that begin
    // another macro's name.
    std::u16string nextName(std::u16string_view prefix);
    // A new macro at `at` (at most the end) with the smallest free id; it
    // becomes current. None when the list is full.
    std::optional<std::size_t> add(std::u16string_view name, std::size_t at, int repeatCount);
    // A macro read from a macro file, at the end, under an id of its own and
    // a name no other macro has; it becomes current. None when the list is
    // full.
    std::optional<std::size_t> addImported(const MacroRecord& macro, int repeatCount);
    // False when no macro is current.
    bool renameCurrent(std::u16string_view name);
    // Removes the current macro with its events; the one before it (the
    // first, when it was the first) becomes current. The index it had.
    std::optional<std::size_t> removeCurrent();

    // Keeps the events and the repeat count edited so far in the current
    // macro (a macro file is written from it).
    void keepEdits(int repeatCount);
    // The copies to commit, the current macro's edits kept in it. From now
    // on no copy counts as new.
    std::vector<MacroRecord> commit(int repeatCount);

private:
    void loadEvents();

    std::vector<MacroRecord> m_macros;
    std::optional<std::size_t> m_current;
    MacroEventList m_events;
    int m_nameCounter = 0;
};

} // namespace tesmarin::macros
