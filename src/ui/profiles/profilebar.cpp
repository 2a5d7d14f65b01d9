/*
 * Drives the main window's profile buttons, report-rate buttons and profile manager by queuing
 * keyboard work on the job queue and showing only what the keyboard answers. Each job is a list of
 * steps: the first does the keyboard work, and the later ones update the window from its results.
 * Results pass between steps through shared_ptr holders, because each step is a separate closure
 * and the holder must outlive this call. The buttons redraw from ActiveProfile's and the lighting
 * panel's signals, not from requests. The manager dialog is made on first use and kept in an
 * atomic pointer, so a worker can ask whether it holds unsaved changes.
 */
#include "ui/profiles/profilebar.h"

#include "keys/keyrecords.h"
#include "presentation/languagetexts.h"
#include "storage/keyboardside.h"
#include "storage/syncview.h"
#include "ui/common/controlids.h"
#include "ui/common/jobqueue.h"
#include "ui/common/prompter.h"
#include "ui/common/uitexts.h"
#include "ui/keys/keyassignments.h"
#include "ui/keys/keygrid.h"
#include "ui/lighting/lightingpanel.h"
#include "ui/profiles/profilemanager.h"

#include <algorithm>
#include <memory>

namespace tesmarin::ui {

using presentation::fromUtf8;

ProfileBar::ProfileBar(QWidget* window, ButtonLookup buttons, ActiveProfile& active, KeyAssignments& keys,
                       LightingPanel& lighting, storage::SyncView& view, DialogHost dialogs)
    : QObject(window), m_window(window), m_button(std::move(buttons)), m_active(active), m_keys(keys),
      m_lighting(lighting), m_view(view), m_dialogs(std::move(dialogs))
{
    // showProfile is reached only through ActiveProfile::changed, so the buttons move when the
    // active profile's owner records a change, never when a switch is merely asked for.
    connect(&m_active, &ActiveProfile::changed, this, [this](int profile) { showProfile(profile); });
    connect(&m_lighting, &LightingPanel::reportRateChanged, this, &ProfileBar::showReportRate);
}

ProfileBar::~ProfileBar() = default;

void ProfileBar::showProfile(int profile)
{
    // A profile outside 0..2 leaves the buttons as they are.
    if (profile >= 0)
        for (int i = 0; i < 3; ++i)
            m_button(control::kProfile1 + i)->setSelected(i == profile);
    // The name and tooltip are set even for -1, which profileName turns into the default profile
    // name.
    const QString name = profileName(profile);
    widgets::CImageButton* nameButton = m_button(control::kProfileManager);
    nameButton->setText(name);
    nameButton->setToolTip(m_dialogs.text("PROFILE_TIP") + name);
}

QString ProfileBar::profileName(int profile) const
{
    if (profile < 0)
        return m_dialogs.text("DEFAULT_PROFILE_NAME");
    // The file the user sent names what the keyboard holds; otherwise the
    // profile is called as its button is.
    const std::filesystem::path restored = m_dialogs.keyboard->restoredFile();
    if (!restored.empty())
        return QString::fromStdU16String(restored.stem().u16string());
    // std::min keeps the index inside the three name keys: profile 4, for instance, reads
    // kProfileNameKeys[2].
    return m_dialogs.text(kProfileNameKeys[std::min(profile, 2)]);
}

void ProfileBar::showReportRate(int choice)
{
    // For a choice of 0..3 exactly one of the four buttons ends up selected; any other choice
    // clears all four.
    for (int r = 0; r < 4; ++r)
        m_button(control::kReportButtons[r])->setSelected(r == choice);
}

void ProfileBar::switchTo(int profile, std::function<void(bool active)> done)
{
    // Only Active becomes true; NotActive (including a dropped job) gives false.
    runSwitch(profile, UnappliedEdits::Ask, [done = std::move(done)](SwitchOutcome outcome) {
        if (done)
            done(outcome == SwitchOutcome::Active);
    });
}

void ProfileBar::switchForApplication(int profile, std::function<void(SwitchOutcome)> done)
{
    runSwitch(profile, UnappliedEdits::Wait, std::move(done));
}

void ProfileBar::runSwitch(int profile, UnappliedEdits edits, std::function<void(SwitchOutcome)> done)
{
    // The flow redraws the keys itself; the active profile is told here.
    auto outcome = std::make_shared<SwitchOutcome>(SwitchOutcome::NotActive);
    storage::KeyboardSide& keyboard = *m_dialogs.keyboard;
    m_dialogs.jobs->run(
        {[&keyboard, &view = m_view, profile, edits, outcome] {
             // Looked at when the switch's turn comes: edits made
             // while it waited count too.
             if (edits == UnappliedEdits::Wait &&
                 (view.isChanged() || view.isProfileManagerChanged() || view.isKeyEditorOpen())) {
                 *outcome = SwitchOutcome::WaitsForEdits;
                 return;
             }
             // A profile the keyboard already holds is not sent again; switchProfile counts as
             // done only when it returns 1, and any other value leaves NotActive.
             if (keyboard.activeProfile() == profile || keyboard.switchProfile(profile) == 1)
                 *outcome = SwitchOutcome::Active;
         },
         [this, profile, outcome] {
             // A switch the keyboard did not make changes nothing here.
             if (*outcome == SwitchOutcome::Active)
                 m_active.set(profile, ActiveProfile::Change::Switched);
         },
         [outcome, done = std::move(done)] {
             if (done)
                 done(*outcome);
         }});
}

void ProfileBar::chooseReportRate(int choice)
{
    m_lighting.setReportRate(choice);
}

void ProfileBar::resetToDefaults()
{
    // Declining the question stops before the lighting reset and before anything is queued.
    if (!m_dialogs.prompter->ask(m_window, m_dialogs.text("MAIN_PROMPT_DEFAULT")))
        return;
    // Its writes go before the Apply below.
    if (m_lighting.isOpen())
        m_lighting.reset();
    auto read = std::make_shared<keys::KeyRecords>();
    storage::KeyboardSide& keyboard = *m_dialogs.keyboard;
    // The init-capture copies the grid's records when the job is queued, not when it runs.
    m_dialogs.jobs->run({[&keyboard, &view = m_view, read, records = m_keys.keyGrid().records()] {
                             const int profile = keyboard.activeProfile();
                             // Without a known profile there is no area to reset.
                             if (profile < 0 || profile > 2)
                                 return;
                             // The order matters: the assignments are cleared, all keys are read
                             // back for display, the view is marked changed, and only then is the
                             // result applied to the keyboard.
                             keyboard.clearAssignments(profile, records);
                             *read = keys::readRecords(keyboard, keys::MarkScope::AllKeys);
                             view.setChanged(true);
                             keyboard.applyToKeyboard();
                         },
                         [this, read] { m_keys.showSummaries(*read); }});
}

void ProfileBar::loadFromKeyboard(std::function<void()> handled)
{
    // -1 stays when the first step never runs, so ActiveProfile then records an unknown profile.
    auto profile = std::make_shared<int>(-1);
    storage::KeyboardSide& keyboard = *m_dialogs.keyboard;
    m_dialogs.jobs->run({[&keyboard, profile] {
                             keyboard.syncFromKeyboard(storage::ChangedState::Clear);
                             *profile = keyboard.activeProfile();
                         },
                         [this, profile] { m_active.set(*profile, ActiveProfile::Change::Loaded); },
                         std::move(handled)});
}

void ProfileBar::restoreFromFile()
{
    // The profiles are now named after the file sent.
    m_dialogs.jobs->run({[&keyboard = *m_dialogs.keyboard] { keyboard.restoreFromFile(); },
                         [this] { showProfile(m_active.profile()); }});
}

void ProfileBar::backupToFile()
{
    // The empty second step means the window shows nothing new after a backup.
    m_dialogs.jobs->run({[&keyboard = *m_dialogs.keyboard] { keyboard.backupToFile(); }, {}});
}

CTesmarin_DlgProfile& ProfileBar::manager()
{
    // Made once; the window is its Qt parent, and its applied callback records the keyboard's
    // answer as a Loaded change.
    if (!m_manager)
        m_manager = new CTesmarin_DlgProfile(
            m_dialogs, [this](int profile) { m_active.set(profile, ActiveProfile::Change::Loaded); },
            m_window);
    return *m_manager;
}

bool ProfileBar::openManager()
{
    return manager().openDialog();
}

QString ProfileBar::managerFailure() const
{
    // The atomic is read once into a local, so the null check and the call use the same pointer.
    const CTesmarin_DlgProfile* manager = m_manager;
    return manager ? manager->failureMessage() : QString();
}

CTesmarin_DlgProfile* ProfileBar::openedManager() const
{
    CTesmarin_DlgProfile* manager = m_manager;
    // A manager that was made but is closed (open count 0) also gives null.
    return manager && manager->openCount() > 0 ? manager : nullptr;
}

bool ProfileBar::isManagerChanged() const
{
    const CTesmarin_DlgProfile* manager = m_manager;
    // Both the pointer and the manager's changed flag are atomics, which is what lets a worker
    // call this.
    return manager && manager->isChanged();
}

void ProfileBar::setLanguage(int languageIndex)
{
    // A closed manager needs nothing: openDialog sets the current language on every opening.
    if (CTesmarin_DlgProfile* manager = openedManager())
        manager->languageMessage(languageIndex);
}

void ProfileBar::closeManager()
{
    // reject ends in done, which clears the changed flag and lowers the open count.
    if (CTesmarin_DlgProfile* manager = openedManager())
        manager->reject();
}

} // namespace tesmarin::ui
