/*
 * Holds one opening of the key assignment editor: begin loads a stored record and picks the page,
 * selectPage, clearKey and capture move between pages and take keys, and recordToStore builds the
 * record Apply writes. m_pageKind decides which page inputs recordToStore reads and whether the
 * captured key counts. begin resets the captured key and the modified flag, so it must run before
 * the other calls. needsMacroChoice tells whether recordToStore would store macro id 0 while
 * macros exist.
 */
#include "keys/assignmentediting.h"

#include <algorithm>

namespace tesmarin::keys {

using model::AssignmentKind;

// Default, Key and every kind not named here fall to the single-key page.
bool isSingleKeyPage(AssignmentKind kind)
{
    return kind != AssignmentKind::PlayMacro && kind != AssignmentKind::Media &&
           kind != AssignmentKind::Function;
}

bool isCapturedOnEveryEvent(model::KeyId key)
{
    return key == model::LeftWindowsKey || key == model::RightWindowsKey || key == model::ApplicationKey ||
           key == model::PrintScreenKey;
}

void AssignmentEdit::begin(int slot, std::optional<model::KeyAssignment> stored, EditorPages pages)
{
    m_slot = slot;
    m_macroOnly = pages == EditorPages::MacroOnly;
    // An empty optional (profile unknown) starts from a value-initialised KeyAssignment.
    m_stored = stored.value_or(model::KeyAssignment{});
    // The macro-only editor shows the macro page whatever the record holds; otherwise a Media
    // record, for example, opens on the media page.
    m_pageKind = m_macroOnly ? AssignmentKind::PlayMacro : m_stored.kind;
    // The single-key page starts from the key the record sends.
    m_capturedKey = isSingleKeyPage(m_pageKind) ? model::KeyId(m_stored.value) : model::NoKey;
    m_modified = false;
}

bool AssignmentEdit::selectPage(AssignmentKind kind)
{
    if (kind == AssignmentKind::Key) {
        // Picking the single-key page while it already shows Default or Key keeps what it shows
        // and counts as no change.
        if (m_pageKind == AssignmentKind::Default || m_pageKind == AssignmentKind::Key)
            return false;
    } else if (m_pageKind == kind) {
        return false;
    }
    m_pageKind = kind;
    m_modified = true;
    return true;
}

bool AssignmentEdit::clearKey()
{
    if (m_pageKind != AssignmentKind::Key)
        return false;
    // m_capturedKey is left as it is, but recordToStore ignores it on the Default page; the
    // modified flag is not touched here.
    m_pageKind = AssignmentKind::Default;
    return true;
}

AssignmentEdit::Capture AssignmentEdit::capture(model::KeyId key, bool press)
{
    // Media keys (a non-zero mediaIndexOfKeyId) pass through so they keep working while the page
    // is open.
    if (key == model::NoKey || model::mediaIndexOfKeyId(key))
        return Capture::PassedOn;
    // Releases are swallowed except for the keys taken on every event.
    if (!press && !isCapturedOnEveryEvent(key))
        return Capture::Swallowed;
    m_capturedKey = key;
    m_pageKind = AssignmentKind::Key;
    m_modified = true;
    return Capture::Captured;
}

bool AssignmentEdit::needsMacroChoice(const PageInputs& inputs) const
{
    return m_pageKind == AssignmentKind::PlayMacro && inputs.hasMacros && inputs.macroId == 0;
}

model::KeyAssignment AssignmentEdit::recordToStore(const PageInputs& inputs) const
{
    // The reserved words keep what the record held.
    model::KeyAssignment record = m_stored;
    record.kind = m_pageKind;
    record.gkeyCode = model::gkeyCodeOfRecord(m_slot);
    // Pages that set no value store 0.
    record.value = 0;
    switch (m_pageKind) {
    case AssignmentKind::Key:
        record.value = m_capturedKey;
        // Nothing captured, or the key itself: the key does what it always did.
        if (m_capturedKey == model::NoKey || int(model::rowOf(m_capturedKey)) == m_slot)
            record.kind = AssignmentKind::Default;
        break;
    case AssignmentKind::PlayMacro:
        if (!inputs.hasMacros) {
            record.kind = AssignmentKind::Default;
        } else {
            // None chosen (needsMacroChoice): 0, which a commit turns into the first macro.
            record.value = inputs.macroId;
            // For macros the repeat count replaces the slot's gkeyCode.
            record.gkeyCode = std::uint16_t(inputs.repeatCount);
        }
        break;
    case AssignmentKind::Media:
        // A list row of -1 is stored as 0.
        record.value = std::uint32_t(std::max(0, inputs.mediaIndex));
        break;
    case AssignmentKind::Function:
        record.value = std::uint32_t(std::max(0, inputs.functionIndex));
        break;
    default:
        break;
    }
    return record;
}

} // namespace tesmarin::keys
