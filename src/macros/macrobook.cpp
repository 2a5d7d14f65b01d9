/*
 * Keeps the macro editor's working list of macros and which one is current, with that macro's
 * events held apart in a MacroEventList. Events and the typed repeat count return to the macro
 * only through keepEdits. setCurrent, add, addImported and commit call it before they move the
 * current index or shift the list. removeCurrent drops the edits together with the macro.
 * loadEvents then refills the event list from whichever macro is current.
 */
#include "macros/macrobook.h"

#include "storage/macrojson.h"

#include <algorithm>
#include <utility>

namespace tesmarin::macros {

void MacroBook::load(std::vector<MacroRecord> macros)
{
    m_macros = std::move(macros);
    // Entries past kMaxMacroCount are dropped, and clearing isNew makes every loaded macro count
    // as existing.
    if (m_macros.size() > model::kMaxMacroCount)
        m_macros.resize(model::kMaxMacroCount);
    for (MacroRecord& macro : m_macros)
        macro.isNew = 0;
    m_current.reset();
    m_events.clear();
}

void MacroBook::clear()
{
    m_macros.clear();
    m_current.reset();
    m_events.clear();
}

const MacroRecord* MacroBook::currentMacro() const
{
    return m_current ? &m_macros[*m_current] : nullptr;
}

std::uint16_t MacroBook::currentMacroId() const
{
    const MacroRecord* macro = currentMacro();
    return macro ? macro->macroId : 0;
}

void MacroBook::keepEdits(int repeatCount)
{
    if (!m_current)
        return;
    MacroRecord& macro = m_macros[*m_current];
    macro.repeatCount = std::uint8_t(std::clamp(repeatCount, kMinRepeatCount, kMaxRepeatCount));
    const std::vector<MacroEvent>& events = m_events.events();
    macro.eventCount = std::uint16_t(events.size());
    // Copies into the macro's fixed events array; eventCount says how many of its entries are in
    // use.
    std::copy(events.begin(), events.end(), macro.events.begin());
}

void MacroBook::loadEvents()
{
    if (const MacroRecord* macro = currentMacro())
        m_events = MacroEventList(std::span(macro->events.data(), macro->eventCount));
    else
        m_events.clear();
}

void MacroBook::setCurrent(std::optional<std::size_t> index, int repeatCount)
{
    keepEdits(repeatCount);
    // keepEdits must run while m_current still names the old macro.
    m_current = index && *index < m_macros.size() ? index : std::nullopt;
    loadEvents();
}

std::optional<std::size_t> MacroBook::indexOfPlayed(std::uint32_t macroId) const
{
    if (m_macros.empty())
        return std::nullopt;
    const auto played = std::find_if(m_macros.begin(), m_macros.end(),
                                     [macroId](const MacroRecord& m) { return m.macroId == macroId; });
    // Example with ids {2, 5}: id 5 gives index 1, while ids 9 and 0 both give index 0.
    return macroId == 0 || played == m_macros.end() ? 0 : std::size_t(played - m_macros.begin());
}

std::u16string MacroBook::nextName(std::u16string_view prefix)
{
    return nextMacroName(m_macros, prefix, m_nameCounter);
}

std::optional<std::size_t> MacroBook::add(std::u16string_view name, std::size_t at, int repeatCount)
{
    if (!hasRoom())
        return std::nullopt;
    // Kept before the insert, which would shift the current macro's index; the free id is looked
    // up on the list without the new macro.
    keepEdits(repeatCount);
    at = std::min(at, m_macros.size());
    m_macros.insert(m_macros.begin() + std::ptrdiff_t(at),
                    newMacro(name, model::smallestFreeMacroId(m_macros)));
    m_current = at;
    loadEvents();
    return at;
}

std::optional<std::size_t> MacroBook::addImported(const MacroRecord& macro, int repeatCount)
{
    if (!hasRoom())
        return std::nullopt;
    keepEdits(repeatCount);
    // Two macros of one name could not be told apart in the list.
    const std::u16string name = model::distinctMacroName(m_macros, macro.name());
    if (storage::addImportedMacro(m_macros, macro, storage::ImportedMacro::NotApplied) == 0)
        return std::nullopt;
    if (name != macro.name())
        m_macros.back().setName(name);
    m_current = m_macros.size() - 1;
    loadEvents();
    return m_current;
}

bool MacroBook::renameCurrent(std::u16string_view name)
{
    if (!m_current)
        return false;
    m_macros[*m_current].setName(name);
    return true;
}

std::optional<std::size_t> MacroBook::removeCurrent()
{
    const std::optional<std::size_t> removed = m_current;
    if (!removed)
        return std::nullopt;
    // The removed macro's unkept edits are lost. Example: removing index 3 makes index 2 current,
    // and removing index 0 makes the former second macro, now at index 0, current.
    m_macros.erase(m_macros.begin() + std::ptrdiff_t(*removed));
    m_current =
        m_macros.empty() ? std::nullopt : std::optional<std::size_t>(*removed == 0 ? 0 : *removed - 1);
    loadEvents();
    return removed;
}

std::vector<MacroRecord> MacroBook::commit(int repeatCount)
{
    keepEdits(repeatCount);
    std::vector<MacroRecord> committed = m_macros;
    // Only the working copies lose the flag; the returned vector keeps each macro's isNew as it
    // was.
    for (MacroRecord& macro : m_macros)
        macro.isNew = 0;
    return committed;
}

} // namespace tesmarin::macros
