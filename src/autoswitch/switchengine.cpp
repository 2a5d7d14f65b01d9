/*
 * Turns focus, keyboard and edit events into at most one profile switch at a time. Each event
 * handler takes a snapshot of what the user sees (state, waiting switch, last switch), updates the
 * fields and runs evaluate(). It calls stateChanged only when that snapshot differs afterwards. A
 * focus first becomes m_candidate and only becomes m_current through settle(), either at once when
 * the settle time is not positive or once wake() reaches m_due. evaluate() is the one place that
 * calls switchProfile; switchFinished() clears m_inFlight and may run it again, while m_hold and
 * m_editsPending can stop it.
 */
#include "autoswitch/switchengine.h"

#include "autoswitch/textmatch.h"

#include <algorithm>
#include <utility>

namespace tesmarin::autoswitch {

// A window not seen is never counted as own. Otherwise it is own when its process id matches (a
// pid of 0 matches nothing) or when any of the own names names its application.
bool isOwnWindow(const OwnWindows& own, const FocusedWindow& window)
{
    if (!window.seen)
        return false;
    if (own.pid != 0 && window.pid == own.pid)
        return true;
    return std::any_of(own.names.begin(), own.names.end(),
                       [&window](const std::string& name) { return namesApplication(name, window); });
}

// Compares app id, class and instance with case folded, and the seen flags must agree too. Titles
// are not compared, so a title change keeps the same application.
bool sameApplication(const FocusedWindow& a, const FocusedWindow& b)
{
    return a.seen == b.seen && sameText(a.appId, b.appId) && sameText(a.wmClass, b.wmClass) &&
           sameText(a.wmInstance, b.wmInstance);
}

SwitchEngine::SwitchEngine(Actions actions, OwnWindows own, Clock::duration settle)
    : m_actions(std::move(actions)), m_own(std::move(own)), m_settle(settle)
{
}

EngineState SwitchEngine::state() const
{
    if (!m_rules.enabled)
        return EngineState::Off;
    return m_waiting ? EngineState::WaitingForEdits : EngineState::Following;
}

// Compares with a snapshot taken before the change, so a handler that changes nothing visible
// fires no callback. An unset stateChanged is skipped.
void SwitchEngine::tellIfChanged(const Shown& before)
{
    if (shown() != before && m_actions.stateChanged)
        m_actions.stateChanged();
}

// A rules edit while the rules are already on keeps any hand-chosen hold. The application in front
// is matched again against the new rules at once.
void SwitchEngine::setRules(const RuleSet& rules)
{
    const Shown before = shown();
    const bool turnedOn = rules.enabled && !m_rules.enabled;
    m_rules = rules;
    // Switching it on means following the application in front from now on.
    if (turnedOn)
        m_hold.reset();
    evaluate();
    tellIfChanged(before);
}

void SwitchEngine::focusChanged(const FocusedWindow& window, Clock::time_point now)
{
    // Returns before touching m_candidate or m_due, so the program's own window neither switches
    // nor interrupts a window that is settling.
    if (isOwnWindow(m_own, window))
        return;
    if (!window.seen) {
        // Whatever was settling did not stay in front; what the desktop hides
        // changes nothing.
        m_candidate.reset();
        m_due.reset();
        return;
    }
    // The newest focus replaces any earlier candidate and restarts the timer. With the default 100
    // ms, a focus at t=0 is due at 100 ms; another focus at 60 ms moves that to 160 ms and the
    // first is forgotten.
    m_candidate = window;
    m_candidate->title = std::string(leadingBytes(window.title, kMaxTitleBytes));
    m_due = now + m_settle;
    // A zero or negative settle time settles at once, without waiting for wake().
    if (m_settle <= Clock::duration::zero())
        settle();
}

void SwitchEngine::wake(Clock::time_point now)
{
    // An early wake does nothing; only a due time that is set and reached settles.
    if (m_due && now >= *m_due)
        settle();
}

void SwitchEngine::settle()
{
    const Shown before = shown();
    // m_due is only ever set together with m_candidate, so m_current holds a window after this
    // move.
    m_current = std::move(m_candidate);
    m_candidate.reset();
    m_due.reset();
    // The hold ends once a different application settles. A title change of the same application
    // keeps it.
    if (m_hold && !sameApplication(*m_hold, *m_current))
        m_hold.reset();
    evaluate();
    tellIfChanged(before);
}

void SwitchEngine::setKeyboardPresent(bool present)
{
    const Shown before = shown();
    // After an absence, arrival alone switches nothing: evaluate() needs m_active, which stays 0
    // until activeProfileChanged reports the profile.
    m_present = present;
    if (!present) {
        // A keyboard that comes back tells its profile anew.
        m_active = 0;
        m_hold.reset();
        m_waiting.reset();
    }
    evaluate();
    tellIfChanged(before);
}

void SwitchEngine::activeProfileChanged(int profile)
{
    // An out-of-range report is treated as not known (0).
    if (profile < kFirstProfile || profile > kLastProfile)
        profile = 0;
    const int before = m_active;
    m_active = profile;
    // A report that is unknown or unchanged ends here without notifying. That covers the keyboard
    // confirming a switch that switchFinished already recorded in m_active.
    if (profile == 0 || profile == before)
        return;
    const Shown shownBefore = shown();
    if (before == 0) {
        // The keyboard has told its profile (it arrived): the application in front decides.
        evaluate();
    } else if (!m_inFlight || m_inFlight->profile != profile) {
        // Chosen by hand: it holds while this application stays in front.
        m_hold = m_current.value_or(FocusedWindow{});
        // A hand choice replaces the switch that was waiting for edits.
        m_waiting.reset();
    }
    tellIfChanged(shownBefore);
}

void SwitchEngine::setEditsPending(bool pending)
{
    const Shown before = shown();
    m_editsPending = pending;
    evaluate();
    tellIfChanged(before);
}

void SwitchEngine::switchFinished(SwitchResult result)
{
    // A reply with nothing in flight is ignored.
    if (!m_inFlight)
        return;
    const Shown before = shown();
    const SwitchReason flight = std::move(*m_inFlight);
    m_inFlight.reset();
    // The flag is taken and cleared before the result is handled, so it belongs to this flight
    // only.
    const bool again = std::exchange(m_evaluateAfterFlight, false);
    switch (result) {
    case SwitchResult::Switched:
        // m_active is set here, so a later activeProfileChanged with the same profile returns
        // early and does not set a hold.
        m_active = flight.profile;
        m_last = flight;
        // The focus may have moved on meanwhile.
        evaluate();
        break;
    case SwitchResult::WaitsForEdits:
        // Nothing is evaluated here. A later setEditsPending(false) runs evaluate(), which matches
        // the rules again and switches.
        m_editsPending = true;
        m_waiting = flight;
        break;
    case SwitchResult::Failed:
        // Tried again for a newer focus only: never in a loop with the keyboard.
        if (again)
            evaluate();
        break;
    }
    tellIfChanged(before);
}

SwitchReason SwitchEngine::reasonFor(const Match& match) const
{
    SwitchReason reason;
    reason.profile = match.profile;
    reason.rule = match.rule;
    // The rule is copied, so the reason still shows it after the rules change.
    if (match.rule != Match::kDefault)
        reason.byRule = m_rules.rules[std::size_t(match.rule)];
    // The first non-empty of app id, class and instance names the application; when all are empty
    // it stays empty. Only evaluate() calls this, after checking m_current.
    for (const std::string* name : {&m_current->appId, &m_current->wmClass, &m_current->wmInstance})
        if (!name->empty()) {
            reason.application = *name;
            break;
        }
    return reason;
}

void SwitchEngine::evaluate()
{
    // Cleared first, so every return below leaves nothing waiting unless this evaluation records
    // it again.
    m_waiting.reset();
    if (!m_rules.enabled || !m_present || m_active == 0 || !m_current)
        return;
    if (m_inFlight) {
        // Only remembers to look again; switchFinished decides whether to act on it.
        m_evaluateAfterFlight = true;
        return;
    }
    if (m_hold && sameApplication(*m_hold, *m_current))
        return;
    const Match match = matchRules(m_rules, *m_current);
    // kStay, or a match on the profile already active, switches nothing.
    if (match.profile == kStay || match.profile == m_active)
        return;
    if (m_editsPending) {
        m_waiting = reasonFor(match);
        return;
    }
    // m_inFlight is set before switchProfile, because the program may answer with switchFinished()
    // from inside that call and needs the flight recorded.
    m_inFlight = reasonFor(match);
    m_evaluateAfterFlight = false;
    m_actions.switchProfile(match.profile);
}

} // namespace tesmarin::autoswitch
