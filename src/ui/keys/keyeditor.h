#pragma once

// The key assignment editor as the main window's keys see it, and what the
// editor sees of the program. UI thread only.

#include "keys/assignmentediting.h"
#include "ui/common/editorhost.h"

#include <functional>
#include <memory>

namespace tesmarin::keys {
struct KeyRecords;
}

namespace tesmarin::ui {

class KeyGrid;

using keys::EditorPages;

class KeyEditor
{
public:
    virtual ~KeyEditor() = default;

    // Opens the editor for record `slot` of `layer` (the edit image's area),
    // started from button `controlId`. The editor gives the button its looks
    // and marks back when it closes.
    virtual void open(int layer, int slot, int controlId, EditorPages pages) = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    // Sets every text again in that language (while the editor is open).
    virtual void languageMessage(int languageIndex) = 0;
};

// What the key editor uses beyond the editors' host: the keyboard picture it
// edits, and the unapplied-changes mark.
class KeyEditorHost : public EditorHost
{
public:
    virtual KeyGrid& keyGrid() const = 0;
    // The window's unapplied-changes mark (and its Apply button).
    virtual void setChanged(bool changed) = 0;
    // Marks and summaries of the key buttons from freshly read records.
    virtual void showSummaries(const keys::KeyRecords& records) = 0;
};

using KeyEditorFactory = std::function<std::unique_ptr<KeyEditor>(KeyEditorHost& host)>;

} // namespace tesmarin::ui
