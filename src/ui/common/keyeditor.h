#pragma once

// The key assignment editor as the main window sees it, and the window as
// the editor sees it. UI thread only.

#include <functional>
#include <memory>

class QWidget;
class QString;

namespace tesmarin::platform {
struct ModulePaths;
class SettingsStore;
} // namespace tesmarin::platform
namespace tesmarin::presentation {
class LanguageTexts;
}

namespace tesmarin::ui {

class JobQueue;
class KeyboardSide;
class KeyGrid;
class Prompter;
struct KeyRecords;

enum class EditorPages
{
    All,
    MacroOnly, // the macro page alone (G9 and the macro button)
};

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
    // Sets every text again in that language (the main window forwards its
    // language message while the editor is open).
    virtual void languageMessage(int languageIndex) = 0;
};

// What the editors use of the main window. Everything lives as long as the window.
class EditorHost
{
public:
    virtual ~EditorHost() = default;

    virtual QWidget* hostWindow() = 0;
    // The edit image and the keyboard: only through jobs of the window's queue.
    virtual JobQueue& jobs() = 0;
    virtual KeyboardSide& keyboard() const = 0;
    virtual KeyGrid& keyGrid() const = 0;
    virtual Prompter& prompter() const = 0;
    virtual presentation::LanguageTexts& texts() const = 0;
    virtual const platform::ModulePaths& paths() const = 0;
    // The application store ("PROFILES"); null when there is none.
    virtual platform::SettingsStore* settings() const = 0;
    // The window's unapplied-changes mark (and its Apply button).
    virtual void setChanged(bool changed) = 0;
    // Marks and summaries of the key buttons from freshly read records.
    virtual void showSummaries(const KeyRecords& records) = 0;
    virtual void openHelpPage() = 0;
};

using KeyEditorFactory = std::function<std::unique_ptr<KeyEditor>(EditorHost& host)>;

} // namespace tesmarin::ui
