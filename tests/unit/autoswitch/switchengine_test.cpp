/*
 * Tests the engine that picks a keyboard profile from the window in front. Each test drives it
 * through the Engine fixture, which passes focus changes with a clock moved by hand and wakes the
 * engine when its nextWake comes due. The fixture records every profile the engine asks for. A
 * requested switch counts as under way until finish() reports it, and only a Switched result tells
 * the engine the keyboard's new active profile. Rules, keyboard presence, unapplied edits and the
 * program's own windows decide whether a request is made at all.
 */
#include "autoswitch/switchengine.h"

#include <gtest/gtest.h>

#include <vector>

namespace tesmarin::autoswitch {
namespace {

using namespace std::chrono_literals;

// Given to the fixture's engine as the program's own process id; a window carrying it is one of
// the program's own.
constexpr std::int64_t kOwnPid = 4242;

// Builds a present window with pid 1000, which never equals kOwnPid, and leaves both name fields
// empty. Only the application id and the title vary between tests.
FocusedWindow app(std::string appId, std::string title = {})
{
    return {true, std::move(appId), {}, {}, std::move(title), 1000};
}

// The engine on a made-up clock, with a keyboard on profile 1 and switches
// that finish when the test says.
class Engine : public ::testing::Test
{
protected:
    // Game asks for profile 2, editor for 3, and a browser whose title contains "video" for 2.
    // With a keyboard present on profile 1, every rule except a browser without "video" in its
    // title leads to a request.
    Engine()
    {
        RuleSet rules;
        rules.rules = {{"game", "", 2}, {"editor", "", 3}, {"browser", "*video*", 2}};
        m_engine.setRules(rules);
        m_engine.setKeyboardPresent(true);
        m_engine.activeProfileChanged(1);
    }

    // The focus moves to `window` and stays there `after` long.
    void focus(const FocusedWindow& window, Clock::duration after = kDefaultSettle)
    {
        m_engine.focusChanged(window, m_now);
        // With the default the window stays long enough to settle, so a matching rule leads to a
        // request within this call.
        advance(after);
    }
    // Calls wake at most once, and with the new time rather than the due time. A test that must
    // cross two deadlines needs two calls.
    void advance(Clock::duration by)
    {
        m_now += by;
        if (const auto due = m_engine.nextWake(); due && *due <= m_now)
            m_engine.wake(m_now);
    }
    // The switch under way is done: the keyboard holds its profile.
    void finish(SwitchResult result = SwitchResult::Switched)
    {
        ASSERT_FALSE(m_switches.empty());
        // The active profile is reported before switchFinished, so the engine already sees the new
        // profile when it decides what the newest focus needs. Failed or waiting results leave the
        // old profile active.
        if (result == SwitchResult::Switched)
            m_engine.activeProfileChanged(m_switches.back());
        m_engine.switchFinished(result);
    }

    // Every profile the engine asked to switch to, in order; repeats mean the same profile was
    // asked for again.
    std::vector<int> m_switches;
    // Counts calls to the engine's second callback; tests check only that it rises.
    int m_told = 0;
    SwitchEngine m_engine{{[this](int profile) { m_switches.push_back(profile); }, [this] { ++m_told; }},
                          {kOwnPid, {"tesmarin", "org.tesmarin.Tesmarin"}}};
    // Starts at the clock's epoch; only advance moves it.
    Clock::time_point m_now{};
};

TEST_F(Engine, SwitchesOnceTheWindowHasStayedInFrontForTheSettleTime)
{
    // The window has been in front 99 ms, 1 ms short of the settle time, so the engine's wake
    // falls exactly 1 ms ahead.
    focus(app("game"), 99ms);
    EXPECT_EQ(m_switches, std::vector<int>{});
    EXPECT_EQ(m_engine.nextWake(), m_now + 1ms);
    advance(1ms);
    EXPECT_EQ(m_switches, std::vector<int>{2});
    EXPECT_EQ(m_engine.nextWake(), std::nullopt);
}

TEST_F(Engine, PassingOverWindowsSwitchesOnlyForTheOneThatStays)
{
    // Each window stays 40 ms, less than the settle time, so each new focus restarts the settling
    // and only the last editor, left in front, counts.
    focus(app("game"), 40ms);
    focus(app("editor"), 40ms);
    focus(app("game"), 40ms);
    focus(app("editor"));
    EXPECT_EQ(m_switches, std::vector<int>{3});
}

TEST_F(Engine, NoSwitchWhenTheRuleAsksForTheActiveProfileOrNoRuleMatches)
{
    focus(app("game"));
    finish();
    // Same application with another title still matches the game rule, which asks for the profile
    // already active, so nothing is requested. The unknown window matches no rule and there is no
    // default profile.
    focus(app("game", "another title"));
    focus(app("unknown"));
    EXPECT_EQ(m_switches, std::vector<int>{2});
}

TEST_F(Engine, TheDefaultProfileServesApplicationsWithoutARule)
{
    RuleSet rules = m_engine.rules();
    rules.defaultProfile = 3;
    m_engine.setRules(rules);
    focus(app("unknown"));
    EXPECT_EQ(m_switches, std::vector<int>{3});
    finish();
    // lastSwitch is filled only once finish() reports the switch done, and it names the default
    // rather than a rule.
    EXPECT_EQ(m_engine.lastSwitch()->rule, Match::kDefault);
    EXPECT_EQ(m_engine.lastSwitch()->application, "unknown");
}

TEST_F(Engine, TitleRulesFollowTheTitleOfTheWindowInFront)
{
    // "news" lacks "video", and the browser has no rule of its own without a title pattern, so no
    // request is made.
    focus(app("browser", "news"));
    EXPECT_EQ(m_switches, std::vector<int>{});
    focus(app("browser", "a video"));
    EXPECT_EQ(m_switches, std::vector<int>{2});
}

TEST_F(Engine, WhileASwitchIsUnderWayTheNewestFocusDecidesWhatComesAfter)
{
    focus(app("game"));
    ASSERT_EQ(m_switches, std::vector<int>{2});
    // The switch waits behind other keyboard work; the user moves on twice.
    focus(app("editor"));
    focus(app("browser", "a video"));
    // No second request while the first is under way, whatever came to the front meanwhile.
    EXPECT_EQ(m_switches, std::vector<int>{2});
    finish();
    // The editor's switch was never asked for: the browser's profile is the game's.
    EXPECT_EQ(m_switches, std::vector<int>{2});
    focus(app("editor"));
    EXPECT_EQ(m_switches, (std::vector<int>{2, 3}));
}

TEST_F(Engine, TheProgramsOwnWindowsNeverSwitchNorCountAsAnotherApplication)
{
    FocusedWindow byPid = app("something");
    byPid.pid = kOwnPid;
    FocusedWindow byName = app("", "");
    byName.wmClass = "Tesmarin";
    // Three ways to be own: the pid, a class name equal to an own name apart from case, and an
    // application id made of an own name plus ".desktop".
    for (const FocusedWindow& own : {byPid, byName, app("org.tesmarin.Tesmarin.desktop")}) {
        focus(own);
        EXPECT_EQ(m_switches, std::vector<int>{});
    }
    // A rule naming the program changes nothing either.
    RuleSet rules = m_engine.rules();
    rules.rules.insert(rules.rules.begin(), Rule{"tesmarin", "", 3});
    m_engine.setRules(rules);
    focus(app("tesmarin"));
    EXPECT_EQ(m_switches, std::vector<int>{});
    // An own window does not stop the settling of the window before it.
    m_engine.focusChanged(app("game"), m_now);
    advance(50ms);
    m_engine.focusChanged(byPid, m_now);
    advance(50ms);
    EXPECT_EQ(m_switches, std::vector<int>{2});
}

TEST_F(Engine, AWindowNotSeenLeavesTheProfileAndStopsWhatWasSettling)
{
    m_engine.focusChanged(app("game"), m_now);
    advance(50ms);
    // A default FocusedWindow is a window not seen. It cancels the pending wake, so even a full
    // second later nothing is asked.
    focus(FocusedWindow{});
    advance(1s);
    EXPECT_EQ(m_switches, std::vector<int>{});
    EXPECT_EQ(m_engine.nextWake(), std::nullopt);
}

TEST_F(Engine, AProfileChosenByHandHoldsUntilAnotherApplicationComesToTheFront)
{
    focus(app("game"));
    finish();
    // The user picks profile 1 while the game is in front.
    m_engine.activeProfileChanged(1);
    // Another title, a window not seen, the program's own window and the same game again are not
    // moves to another application, so the hand-picked profile 1 stays.
    focus(app("game", "level 2"));
    focus(FocusedWindow{}); // the screen locked
    focus(app("game"));
    focus(app("tesmarin")); // the program's own window
    focus(app("game"));
    EXPECT_EQ(m_switches, std::vector<int>{2});
    // A glance at another window that does not stay is no move either.
    focus(app("editor"), 30ms);
    focus(app("game"));
    EXPECT_EQ(m_switches, std::vector<int>{2});
    focus(app("editor"));
    EXPECT_EQ(m_switches, (std::vector<int>{2, 3}));
    finish();
    // The editor came in between, so the game's rule is followed again and asks for 2.
    focus(app("game"));
    EXPECT_EQ(m_switches, (std::vector<int>{2, 3, 2}));
}

TEST_F(Engine, WithUnappliedEditsTheSwitchWaitsAndSaysSo)
{
    m_engine.setEditsPending(true);
    const int told = m_told;
    focus(app("game"));
    EXPECT_EQ(m_switches, std::vector<int>{});
    // With edits pending, the request is held, not sent. waiting() reports the profile and the
    // application whose rule asked for it.
    EXPECT_EQ(m_engine.state(), EngineState::WaitingForEdits);
    ASSERT_TRUE(m_engine.waiting());
    EXPECT_EQ(m_engine.waiting()->profile, 2);
    EXPECT_EQ(m_engine.waiting()->byRule.application, "game");
    EXPECT_GT(m_told, told);
    m_engine.setEditsPending(false);
    // Clearing the pending edits sends the held request at once, without waiting out a settle
    // time.
    EXPECT_EQ(m_switches, std::vector<int>{2});
    EXPECT_EQ(m_engine.state(), EngineState::Following);
}

TEST_F(Engine, ASwitchThatFindsEditsWhenItsTurnComesWaitsForThem)
{
    focus(app("game"));
    // finish does not report profile 2 as active for this result, so the engine still wants 2 and
    // asks again once the edits are cleared.
    finish(SwitchResult::WaitsForEdits);
    EXPECT_EQ(m_engine.state(), EngineState::WaitingForEdits);
    // The edits are applied (the window says so even if it had not said otherwise).
    m_engine.setEditsPending(false);
    EXPECT_EQ(m_switches, (std::vector<int>{2, 2}));
}

TEST_F(Engine, TheWaitEndsWithoutASwitchWhenTheApplicationNoLongerAsksForOne)
{
    m_engine.setEditsPending(true);
    focus(app("game"));
    // The held request belongs to the game. A settled focus on a window with no rule drops it and
    // the state goes back to Following.
    focus(app("unknown"));
    EXPECT_EQ(m_engine.state(), EngineState::Following);
    m_engine.setEditsPending(false);
    EXPECT_EQ(m_switches, std::vector<int>{});
}

TEST_F(Engine, AFailedSwitchIsNotRetriedUntilSomethingChanges)
{
    focus(app("game"));
    finish(SwitchResult::Failed);
    // Ten seconds bring no retry; the engine keeps no timer for failed switches.
    advance(10s);
    EXPECT_EQ(m_switches, std::vector<int>{2});
    focus(app("editor"));
    EXPECT_EQ(m_switches, (std::vector<int>{2, 3}));
}

TEST_F(Engine, OnlyWhileAKeyboardIsPresentAndHasToldItsProfile)
{
    m_engine.setKeyboardPresent(false);
    focus(app("game"));
    EXPECT_EQ(m_switches, std::vector<int>{});
    m_engine.setKeyboardPresent(true);
    // Once the keyboard has been absent, its profile counts as untold again, and without a known
    // profile nothing is asked.
    EXPECT_EQ(m_switches, std::vector<int>{});
    // Once it tells its profile, the application in front decides.
    m_engine.activeProfileChanged(3);
    // The game settled while the keyboard was away, so knowing the profile is enough to ask for 2
    // without a new focus.
    EXPECT_EQ(m_switches, std::vector<int>{2});
}

TEST_F(Engine, SwitchedOffItDoesNothingAndSwitchedOnItFollowsAtOnce)
{
    RuleSet rules = m_engine.rules();
    rules.enabled = false;
    m_engine.setRules(rules);
    // Disabling the rules puts the engine in the Off state, where neither focus nor a changed
    // profile leads to a request.
    EXPECT_EQ(m_engine.state(), EngineState::Off);
    focus(app("game"));
    m_engine.activeProfileChanged(3); // by hand, while off
    EXPECT_EQ(m_switches, std::vector<int>{});
    rules.enabled = true;
    m_engine.setRules(rules);
    // Enabling follows the game already in front straight away, with no time advanced, and the
    // hand-picked profile 3 differs from the game's 2.
    EXPECT_EQ(m_switches, std::vector<int>{2});
}

TEST_F(Engine, TheLastSwitchNamesTheRuleThatMadeIt)
{
    focus(app("editor"));
    // A request alone does not set lastSwitch.
    EXPECT_EQ(m_engine.lastSwitch(), std::nullopt);
    const int told = m_told;
    finish();
    ASSERT_TRUE(m_engine.lastSwitch());
    EXPECT_EQ(*m_engine.lastSwitch(), (SwitchReason{3, 1, Rule{"editor", "", 3}, "editor"}));
    EXPECT_GT(m_told, told);
}

TEST_F(Engine, WithoutSettleTimeTheFocusCountsAtOnce)
{
    // Zero settle time, no second callback and empty own windows: focusChanged itself makes the
    // request, with no call to wake or advance.
    SwitchEngine engine{{[this](int profile) { m_switches.push_back(profile); }, {}}, {}, 0ms};
    engine.setRules(m_engine.rules());
    engine.setKeyboardPresent(true);
    engine.activeProfileChanged(1);
    engine.focusChanged(app("game"), m_now);
    EXPECT_EQ(m_switches, std::vector<int>{2});
}

// isOwnWindow matches a window whose pid equals the program's, or whose instance name equals an
// own name with case ignored. A default OwnWindows does not claim a default FocusedWindow.
TEST(OwnWindow, IsTheProgramsProcessOrItsNames)
{
    const OwnWindows own{7, {"tesmarin"}};
    FocusedWindow window{true, "other", {}, {}, {}, 7};
    EXPECT_TRUE(isOwnWindow(own, window));
    window.pid = 8;
    EXPECT_FALSE(isOwnWindow(own, window));
    window.wmInstance = "TESMARIN";
    EXPECT_TRUE(isOwnWindow(own, window));
    EXPECT_FALSE(isOwnWindow(OwnWindows{}, FocusedWindow{}));
}

} // namespace
} // namespace tesmarin::autoswitch
