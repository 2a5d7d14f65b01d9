#pragma once

// What the keys of the main window do: a click on a key or G key opens the
// key assignment editor for its record, and the grid shows what each key is
// given (its mark and summary), read again after every change and for the
// G keys of the bank the keyboard switched to. The editor is made at its
// first use and works through this part (it is the editor's host).
//
// Threads: UI thread only; the records are read by jobs of the queue.

#include "keys/keyrecords.h"
#include "platform/paths.h"
#include "ui/keys/keyeditor.h"

#include <QObject>

#include <functional>
#include <memory>

namespace tesmarin::storage {
class SyncView;
}

namespace tesmarin::ui {

class JobQueue;
class KeyGrid;
class Prompter;

// What the part works with; everything must outlive it.
struct KeyAssignmentsSetup
{
    QWidget* window = nullptr; // the editor's parent
    KeyGrid* grid = nullptr;
    JobQueue* jobs = nullptr;
    storage::KeyboardSide* keyboard = nullptr;
    storage::SyncView* view = nullptr; // the unapplied-changes mark
    Prompter* prompter = nullptr;
    presentation::LanguageTexts* texts = nullptr;
    platform::ModulePaths paths;
    platform::SettingsStore* settings = nullptr;
    KeyEditorFactory editor; // empty: the key assignment editor
};

class KeyAssignments final : public QObject, public KeyEditorHost
{
    Q_OBJECT

public:
    explicit KeyAssignments(KeyAssignmentsSetup setup);
    ~KeyAssignments() override;

    // The key editor, made at its first use.
    KeyEditor& editor();
    bool isEditorOpen() const { return m_editor && m_editor->isOpen(); }
    // Opens the editor for the record the button edits (G9 and the macro
    // button: the macro page alone); buttons that edit nothing are ignored.
    void editKey(int controlId);
    // Reads every key's record and shows the marks and summaries.
    void showKeyMarks();
    // The keyboard switched its G-key bank (0 A, 1 B): the G keys show that
    // bank's records; `handled` runs once they do (also when dropped).
    void showBank(int bank, std::function<void()> handled);
    // While the editor is open: its texts in that language.
    void setLanguage(int languageIndex);
    // The program ends: the editor closes as on Cancel.
    void closeEditor();

    // --- KeyEditorHost ------------------------------------------------------
    QWidget* hostWindow() override { return m_setup.window; }
    JobQueue& jobs() override { return *m_setup.jobs; }
    storage::KeyboardSide& keyboard() const override { return *m_setup.keyboard; }
    Prompter& prompter() const override { return *m_setup.prompter; }
    presentation::LanguageTexts& texts() const override { return *m_setup.texts; }
    const platform::ModulePaths& paths() const override { return m_setup.paths; }
    platform::SettingsStore* settings() const override { return m_setup.settings; }
    void openHelpPage() override;
    KeyGrid& keyGrid() const override { return *m_setup.grid; }
    void setChanged(bool changed) override;
    void showSummaries(const keys::KeyRecords& records) override;

private:
    // Reads the records in that scope as a job and shows them.
    void readAndShow(keys::MarkScope scope, std::function<void()> handled);

    KeyAssignmentsSetup m_setup;
    std::unique_ptr<KeyEditor> m_editor;
};

} // namespace tesmarin::ui
