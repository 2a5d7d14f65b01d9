#pragma once

// The keyboard follows the application in front: the per-application rules'
// one owner (kept in their file) and the switch engine on the UI thread, fed
// by the desktop's focus watcher, the keyboard's presence, the active
// profile's owner and the window's unapplied edits. Its switches go through
// the profile bar, as the window's own, without the window's question.
//
// Threads: UI thread only; the switch runs as a job of the window's queue.

#include "autoswitch/rulesfile.h"
#include "autoswitch/switchengine.h"
#include "ui/common/activeprofile.h"

#include <QObject>
#include <QTimer>

#include <filesystem>
#include <functional>

namespace tesmarin::platform {
class FocusWatch;
}

namespace tesmarin::ui {

class ProfileBar;

// What the switching works with; everything must outlive it.
struct AutoSwitchParts
{
    ActiveProfile& active;
    ProfileBar& profiles;
    // Whether the window holds edits not applied (or its key editor is open).
    std::function<bool()> editsPending;
    platform::FocusWatch* watch = nullptr; // null: the focus cannot be followed here
    std::filesystem::path rulesFile;       // empty: the rules cannot be kept
    autoswitch::OwnWindows own;
};

class AutoSwitch final : public QObject
{
    Q_OBJECT

public:
    explicit AutoSwitch(AutoSwitchParts parts, QObject* parent = nullptr);
    ~AutoSwitch() override;

    // --- The rules ----------------------------------------------------------
    const autoswitch::RuleSet& rules() const { return m_engine.rules(); }
    const std::filesystem::path& rulesFile() const { return m_parts.rulesFile; }
    // Why the rules' file could not be read when the program started (they
    // are the defaults meanwhile); empty when it could.
    const std::string& loadProblem() const { return m_loadProblem; }
    // Keeps the rules in their file and follows them from now on. When the
    // file cannot be written the rules stay as they were (the result says why).
    autoswitch::SavedRules setRules(const autoswitch::RuleSet& rules);

    // --- What the switching sees and did -------------------------------------
    const autoswitch::SwitchEngine& engine() const { return m_engine; }
    // The watcher's short name ("x11", "gnome", ...), empty without one; and
    // why it cannot follow the focus, empty while it does.
    QString backend() const;
    QString failure() const;
    platform::FocusWatch* watch() const { return m_parts.watch; }
    // The window in front as the watcher last told it (the program's own and
    // windows not seen included).
    const autoswitch::FocusedWindow& focused() const { return m_focused; }
    // The desktop's integration pushed the focus: handed to the watcher when
    // it is one that takes pushed focus; false (ignored) otherwise.
    bool pushFocus(const autoswitch::FocusedWindow& window);

    // The window's edits may have changed (applied, dropped, the key editor
    // or the profile manager closed): looked at again.
    void checkEdits();
    void setKeyboardPresent(bool present);

signals:
    void rulesChanged();
    // The engine's state, its waiting switch or its last switch changed.
    void stateChanged();
    // The watcher told a new window in front (or a new title).
    void focusChanged();

private:
    void focusReported(const autoswitch::FocusedWindow& window);
    void switchProfile(int profile);
    // The timer follows the engine's wish to be woken.
    void scheduleWake();

    AutoSwitchParts m_parts;
    autoswitch::SwitchEngine m_engine;
    std::string m_loadProblem;
    autoswitch::FocusedWindow m_focused;
    QTimer m_wake;
};

} // namespace tesmarin::ui
