#pragma once

// The profile controls of the main window: the three profile buttons (the
// keyboard's active on-board profile), the report-rate buttons, Default, and
// the profile name button that opens the profile manager; also the profile
// file commands of the button menu (Restore, Backup) and the loads of the
// keyboard's configuration when it reports a new profile.
//
// The bar keeps no state of its own: it shows the active profile's owner
// (ActiveProfile) and the report rate's (the lighting panel), and changes
// them only through the keyboard's answers.
//
// Threads: UI thread only; keyboard work runs as jobs of the queue.

#include "ui/common/activeprofile.h"
#include "ui/common/dialoghost.h"
#include "widgets/imagebutton.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>

namespace tesmarin::storage {
class SyncView;
}

namespace tesmarin::ui {

class CTesmarin_DlgProfile;
class KeyAssignments;
class LightingPanel;

// The window's button of a control number.
using ButtonLookup = std::function<widgets::CImageButton*(int controlId)>;

// How a switch the program makes by itself (for the application in front) ended.
enum class SwitchOutcome
{
    Active,        // the profile is the active one
    NotActive,     // the keyboard did not switch (or the job was dropped)
    WaitsForEdits, // the window holds edits not applied, or its key editor is open: nothing was sent
};

class ProfileBar final : public QObject
{
    Q_OBJECT

public:
    // Everything must outlive the bar; the buttons are the window's, and
    // `dialogs` serves the profile manager, whose parent is `window`.
    ProfileBar(QWidget* window, ButtonLookup buttons, ActiveProfile& active, KeyAssignments& keys,
               LightingPanel& lighting, storage::SyncView& view, DialogHost dialogs);
    ~ProfileBar() override;

    // A profile button: makes on-board profile 0..2 the keyboard's active one.
    // `done` learns whether it is active now (also when the job is dropped).
    void switchTo(int profile, std::function<void(bool active)> done = {});
    // The same switch for the application in front: it never asks about
    // unapplied edits (nor says the key editor is open) but leaves the
    // profile as it is while there are any.
    void switchForApplication(int profile, std::function<void(SwitchOutcome)> done);
    // A report-rate button: choice 0..3 for the profile shown.
    void chooseReportRate(int choice);
    // Default: after a question, every key of the active profile goes back to
    // its default (and, with the lighting panel open, the lighting too), and
    // the result is applied.
    void resetToDefaults();
    // The 'PROF' message: the keyboard's configuration is loaded again;
    // `handled` runs once it is shown (also when dropped).
    void loadFromKeyboard(std::function<void()> handled);
    void restoreFromFile();
    void backupToFile();

    // The profile manager, made at its first use. openManager is false when
    // it cannot be shown (its skin or pictures are missing): managerFailure()
    // says why, and the program cannot go on.
    CTesmarin_DlgProfile& manager();
    bool openManager();
    QString managerFailure() const;
    // The manager while it is open, else null (none is made for it).
    CTesmarin_DlgProfile* openedManager() const;
    // Whether the manager has unsaved changes; readable from any thread.
    bool isManagerChanged() const;

    void setLanguage(int languageIndex);
    // The program ends: the manager closes as on Cancel.
    void closeManager();

private:
    enum class UnappliedEdits
    {
        Ask,  // as the user's own switch: the flow asks what becomes of them
        Wait, // no switch while there are any
    };
    void runSwitch(int profile, UnappliedEdits edits, std::function<void(SwitchOutcome)> done);
    void showProfile(int profile);
    // The name the profile button shows for on-board profile 0..2 (-1 unknown).
    QString profileName(int profile) const;
    void showReportRate(int choice);

    QWidget* m_window;
    ButtonLookup m_button;
    ActiveProfile& m_active;
    KeyAssignments& m_keys;
    LightingPanel& m_lighting;
    storage::SyncView& m_view;
    DialogHost m_dialogs;
    // Made at first use on this thread; a worker reads whether it exists.
    std::atomic<CTesmarin_DlgProfile*> m_manager = nullptr;
};

} // namespace tesmarin::ui
