#pragma once

// When the keyboard follows the application in front. The engine is told
// what happens (the focus moves, the keyboard comes and goes, the active
// profile changes, the window's edits wait to be applied) and asks the
// program to switch; it never waits itself and reads no clock of its own:
// each event brings the time, and nextWake() says when the engine wants to be
// woken, so tests run it on a made-up clock.
//
//  - A window must stay in front for the settle time before its rule counts,
//    so passing over windows (Alt+Tab) switches nothing; the newest focus
//    wins and an earlier one still settling is forgotten.
//  - One switch at a time: while one is under way (behind the keyboard work
//    before it), later focus only decides what comes after it.
//  - The program's own windows and dialogs never switch, nor count as
//    another application; a window the desktop does not show ("not seen")
//    leaves the profile as it is.
//  - A profile chosen by hand (the window, the tray, the tool, the keyboard's
//    own key) holds until another application comes to the front.
//  - With edits not applied in the window the switch waits (the program
//    never asks about them for a switch of its own) and the state says so.
//  - Only while a keyboard is present and has told its profile.
//
// Standard C++ only; one thread (the program's UI thread) calls every member.

#include "autoswitch/focusedwindow.h"
#include "autoswitch/rules.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tesmarin::autoswitch {

using Clock = std::chrono::steady_clock;

inline constexpr std::chrono::milliseconds kDefaultSettle{100};
// Titles are looked at up to this length (bytes of UTF-8): title patterns
// are matched in time bounded by it.
inline constexpr std::size_t kMaxTitleBytes = 1024;

// The program's own windows: its process, and the names its windows carry
// (app id, window class, the desktop entry's name).
struct OwnWindows
{
    std::int64_t pid = 0;
    std::vector<std::string> names;
};
bool isOwnWindow(const OwnWindows& own, const FocusedWindow& window);

// Whether two windows belong to the same application (the same names).
bool sameApplication(const FocusedWindow& a, const FocusedWindow& b);

enum class SwitchResult
{
    Switched,
    WaitsForEdits, // the window had unapplied edits when the switch's turn came
    Failed,        // the keyboard did not switch (or is gone)
};

enum class EngineState
{
    Off,             // switched off by the user
    Following,       // following the focus
    WaitingForEdits, // a switch waits until the window's edits are applied or dropped
};

// What made a switch, for the user to see.
struct SwitchReason
{
    int profile = kStay;        // 1-3
    int rule = Match::kDefault; // index of the rule at the time, or Match::kDefault
    Rule byRule;                // the rule as it was (empty for the default)
    std::string application;    // the application in front: its app id, else class, else instance

    friend bool operator==(const SwitchReason&, const SwitchReason&) = default;
};

class SwitchEngine
{
public:
    struct Actions
    {
        // Make profile 1-3 the active one without asking about edits; the
        // program answers with switchFinished(), later or at once.
        std::function<void(int profile)> switchProfile;
        // state(), waiting() or lastSwitch() changed.
        std::function<void()> stateChanged;
    };

    SwitchEngine(Actions actions, OwnWindows own, Clock::duration settle = kDefaultSettle);

    void setRules(const RuleSet& rules);
    const RuleSet& rules() const { return m_rules; }

    // The watcher's report: the focus moved, or the title of the window in front changed.
    void focusChanged(const FocusedWindow& window, Clock::time_point now);
    // When the engine wants wake() called; none when it waits for nothing.
    std::optional<Clock::time_point> nextWake() const { return m_due; }
    void wake(Clock::time_point now);

    void setKeyboardPresent(bool present);
    // The keyboard's active profile, 1-3; 0 while not known.
    void activeProfileChanged(int profile);
    // Whether the window holds edits not applied (or has its key editor open).
    void setEditsPending(bool pending);
    void switchFinished(SwitchResult result);

    EngineState state() const;
    // The switch that waits for the edits (state() WaitingForEdits).
    const std::optional<SwitchReason>& waiting() const { return m_waiting; }
    // The last switch the engine made in this run.
    const std::optional<SwitchReason>& lastSwitch() const { return m_last; }
    // The application in front as the engine counts it (settled, not the
    // program's own); none before any.
    const std::optional<FocusedWindow>& current() const { return m_current; }

private:
    struct Shown
    {
        EngineState state;
        std::optional<SwitchReason> waiting, last;
        bool operator==(const Shown&) const = default;
    };
    Shown shown() const { return {state(), m_waiting, m_last}; }
    void tellIfChanged(const Shown& before);
    void settle();
    void evaluate();
    SwitchReason reasonFor(const Match& match) const;

    Actions m_actions;
    OwnWindows m_own;
    Clock::duration m_settle;
    RuleSet m_rules;

    std::optional<FocusedWindow> m_candidate; // settling until m_due
    std::optional<Clock::time_point> m_due;
    std::optional<FocusedWindow> m_current;
    // The application in front when the user chose a profile by hand.
    std::optional<FocusedWindow> m_hold;

    bool m_present = false;
    int m_active = 0;
    bool m_editsPending = false;
    std::optional<SwitchReason> m_inFlight;
    bool m_evaluateAfterFlight = false;
    std::optional<SwitchReason> m_waiting;
    std::optional<SwitchReason> m_last;
};

} // namespace tesmarin::autoswitch
