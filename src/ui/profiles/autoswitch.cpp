/*
 * Runs the per-application profile switching on the UI thread around an autoswitch::SwitchEngine.
 * The constructor loads the rules' file, primes the engine with the rules, the edits-pending state
 * and the active profile, then feeds it the active profile's changes and the focus watcher's
 * reports. The engine asks for switches through switchProfile, which queues them on the profile
 * bar and reports each outcome back. A single-shot timer follows the engine's next wake time and
 * is rescheduled after every event that may move it. Rule changes are saved to the file first and
 * reach the engine only once the save succeeds.
 */
#include "ui/profiles/autoswitch.h"

#include "platform/focuswatch.h"
#include "ui/profiles/profilebar.h"

#include <chrono>

namespace tesmarin::ui {

namespace {

// ActiveProfile's 0..2 (-1 unknown) as the rules number profiles (1-3, 0 unknown).
int userProfile(int profile)
{
    // Example: 0 becomes 1, 2 becomes 3, and -1 becomes 0.
    return profile >= 0 ? profile + 1 : 0;
}

autoswitch::SwitchResult resultOf(SwitchOutcome outcome)
{
    switch (outcome) {
    case SwitchOutcome::Active:
        return autoswitch::SwitchResult::Switched;
    case SwitchOutcome::WaitsForEdits:
        return autoswitch::SwitchResult::WaitsForEdits;
    case SwitchOutcome::NotActive:
        // NotActive and any value not listed end as Failed.
        break;
    }
    return autoswitch::SwitchResult::Failed;
}

} // namespace

AutoSwitch::AutoSwitch(AutoSwitchParts parts, QObject* parent)
    : QObject(parent), m_parts(std::move(parts)),
      m_engine({[this](int profile) { switchProfile(profile); }, [this] { emit stateChanged(); }},
               m_parts.own)
{
    // One-shot: each timeout reschedules from the engine's next wish, so the timer never repeats
    // on its own.
    m_wake.setSingleShot(true);
    m_wake.setTimerType(Qt::PreciseTimer);
    connect(&m_wake, &QTimer::timeout, this, [this] {
        m_engine.wake(autoswitch::Clock::now());
        scheduleWake();
    });
    autoswitch::LoadedRules loaded = autoswitch::loadRulesFile(m_parts.rulesFile);
    // Only a damaged file keeps a message; any other load result leaves loadProblem empty.
    if (loaded.result == autoswitch::RulesLoad::Damaged)
        m_loadProblem = loaded.error;
    m_engine.setRules(loaded.rules);
    // Without an edits-pending function the engine is told there are none.
    m_engine.setEditsPending(m_parts.editsPending && m_parts.editsPending());
    m_engine.activeProfileChanged(userProfile(m_parts.active.profile()));
    connect(&m_parts.active, &ActiveProfile::changed, this,
            [this](int profile) { m_engine.activeProfileChanged(userProfile(profile)); });
    if (m_parts.watch)
        connect(m_parts.watch, &platform::FocusWatch::focusChanged, this, &AutoSwitch::focusReported);
}

AutoSwitch::~AutoSwitch() = default;

autoswitch::SavedRules AutoSwitch::setRules(const autoswitch::RuleSet& rules)
{
    autoswitch::SavedRules saved = autoswitch::saveRulesFile(m_parts.rulesFile, rules);
    // A failed save changes neither the engine nor the load problem; the caller gets the failure
    // in the result.
    if (saved.saved) {
        // The file holds these rules now: a problem it had is behind it.
        m_loadProblem.clear();
        if (!saved.keptAside.empty())
            m_keptAside = saved.keptAside;
        m_engine.setRules(rules);
        emit rulesChanged();
    }
    return saved;
}

autoswitch::SavedRules AutoSwitch::setEnabled(bool on)
{
    // Works on a copy, so the engine keeps its rules if the save fails.
    autoswitch::RuleSet rules = m_engine.rules();
    rules.enabled = on;
    return setRules(rules);
}

QString AutoSwitch::backend() const
{
    return m_parts.watch ? m_parts.watch->backend() : QString();
}

QString AutoSwitch::failure() const
{
    return m_parts.watch ? m_parts.watch->failure() : QString();
}

bool AutoSwitch::pushFocus(const autoswitch::FocusedWindow& window)
{
    // Only a watcher of the pushed kind takes focus from outside; any other, or none, rejects it.
    auto* pushed = qobject_cast<platform::PushedFocusWatch*>(m_parts.watch);
    if (!pushed)
        return false;
    pushed->push(window);
    return true;
}

void AutoSwitch::checkEdits()
{
    if (m_parts.editsPending)
        m_engine.setEditsPending(m_parts.editsPending());
}

void AutoSwitch::setKeyboardPresent(bool present)
{
    m_engine.setKeyboardPresent(present);
}

void AutoSwitch::focusReported(const autoswitch::FocusedWindow& window)
{
    m_focused = window;
    // The settle time counts from the change where the watcher knows when it
    // came (a second old at most: anything else is not this change's time).
    const auto now = autoswitch::Clock::now();
    // Without a watcher, and for a time out of range, the change counts from now.
    const auto changedAt = m_parts.watch ? m_parts.watch->changedAt() : now;
    // Example: a change the watcher dates 300 ms back is used; one 5 s old or dated after now is
    // replaced by now.
    m_engine.focusChanged(window,
                          changedAt <= now && now - changedAt < std::chrono::seconds(1) ? changedAt : now);
    scheduleWake();
    emit focusChanged();
}

void AutoSwitch::switchProfile(int profile)
{
    // Called from inside the engine: the switch is queued, and its end told
    // to the engine once the job is done.
    m_parts.profiles.switchForApplication(profile - 1, [this](SwitchOutcome outcome) {
        m_engine.switchFinished(resultOf(outcome));
        // The engine's next wake may move once a switch ends, so the timer is set again.
        scheduleWake();
    });
}

void AutoSwitch::scheduleWake()
{
    const auto due = m_engine.nextWake();
    if (!due) {
        m_wake.stop();
        return;
    }
    // Rounded up, so the timer never fires before the engine's due time; an overdue wake is
    // clamped to 0 and fires at once.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - autoswitch::Clock::now());
    m_wake.start(std::max(left, std::chrono::milliseconds(0)));
}

} // namespace tesmarin::ui
