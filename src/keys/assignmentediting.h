#pragma once

// The rules of the key assignment editor: what one opening edits (a record
// of the active profile), which page it shows, what a key pressed on the
// single-key page does, and the record Apply stores. The editor's window
// shows this state and hands it the user's input.
//
// Not thread-safe; the editor's thread only.

#include "model/keycatalog.h"
#include "model/profileimage.h"

#include <cstdint>
#include <optional>

namespace tesmarin::keys {

// What the editor offers: every page, or the macro page alone (G9 and the
// macro button).
enum class EditorPages
{
    All,
    MacroOnly,
};

// Whether the kind is edited on the single-key page (every kind that has no
// page of its own: the key's default, another key, and kinds only files set).
bool isSingleKeyPage(model::AssignmentKind kind);

// Keys taken on every event, press or release: the system would act on the
// Windows and Application keys, and Print Screen delivers no usable press.
bool isCapturedOnEveryEvent(model::KeyId key);

// What the pages' inputs hold when Apply reads them.
struct PageInputs
{
    bool hasMacros = false;
    std::uint16_t macroId = 0; // 0: none chosen
    int repeatCount = 1;
    int mediaIndex = 0; // a list's current row; below 0 reads as 0
    int functionIndex = 0;
};

class AssignmentEdit
{
public:
    // What a key pressed on the single-key page did.
    enum class Capture
    {
        PassedOn,  // not a key the page takes (media keys keep working)
        Swallowed, // taken, nothing changed (the release of a key)
        Captured,  // the key is the new assignment
    };

    // An opening for record `slot` as it is now; none when the keyboard's
    // profile is unknown (the editor starts on an empty single-key page).
    void begin(int slot, std::optional<model::KeyAssignment> stored, EditorPages pages);

    int slot() const { return m_slot; }
    bool isMacroOnly() const { return m_macroOnly; }
    model::AssignmentKind pageKind() const { return m_pageKind; }
    bool onSingleKeyPage() const { return isSingleKeyPage(m_pageKind); }
    model::KeyId capturedKey() const { return m_capturedKey; }
    const model::KeyAssignment& storedRecord() const { return m_stored; }
    // Whether Apply would store something the user changed.
    bool isModified() const { return m_modified; }
    void markModified() { m_modified = true; }
    // The record was stored (or the editor closes): nothing left to apply.
    void markApplied() { m_modified = false; }

    // A page button: true when the page changed, which counts as a change.
    // The single-key page stays on the key's default when it shows it.
    bool selectPage(model::AssignmentKind kind);
    // After the single-key page was selected: a captured key goes and the
    // page shows the key's default. False when the page shows something else.
    bool clearKey();
    // A key event on the single-key page; `press` for a press (not a
    // release or an auto-repeat).
    Capture capture(model::KeyId key, bool press);

    // Whether Apply must wait for a choice: the macro page lists macros but
    // none is chosen (a key never plays a macro the user did not choose).
    bool needsMacroChoice(const PageInputs& inputs) const;
    // What Apply stores, from the page shown and its inputs.
    model::KeyAssignment recordToStore(const PageInputs& inputs) const;

private:
    int m_slot = 0;
    bool m_macroOnly = false;
    model::KeyAssignment m_stored;
    model::AssignmentKind m_pageKind = model::AssignmentKind::Default;
    model::KeyId m_capturedKey = model::NoKey;
    bool m_modified = false;
};

} // namespace tesmarin::keys
