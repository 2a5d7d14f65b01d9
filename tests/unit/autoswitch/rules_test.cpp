/*
 * Tests the rule logic of automatic profile switching. namesApplication matches a rule's
 * application against the window's names; matchRules picks the first matching rule or the default;
 * checkRule trims and validates one rule. The editing calls insert, move, replace and remove
 * rules, and set the default. Each returns an empty string on success or a reason on refusal, and
 * a refusal leaves the rule set unchanged.
 */
#include "autoswitch/rules.h"

#include <gtest/gtest.h>

#include <string>

namespace tesmarin::autoswitch {
namespace {

// Builds a window marked as seen, with only the names a case needs.
FocusedWindow window(std::string appId, std::string wmClass = {}, std::string wmInstance = {},
                     std::string title = {})
{
    return {true, std::move(appId), std::move(wmClass), std::move(wmInstance), std::move(title), 0};
}

TEST(NamesApplication, AnyNameOfTheWindowWithoutCaseOrSuffix)
{
    struct Case
    {
        const char* application;
        FocusedWindow window;
        bool names;
    };
    // A rule may match the app id, the class or the instance, with case ignored. A ".desktop" or
    // ".exe" suffix is dropped, but prefixes and longer names never match. A name that is only
    // ".exe" still matches itself, and an empty name matches nothing.
    const Case cases[] = {
        {"firefox", window("firefox"), true},
        {"Firefox", window("", "firefox"), true},
        {"navigator", window("", "firefox", "Navigator"), true},
        {"org.gnome.Nautilus", window("org.gnome.nautilus"), true},
        {"org.gnome.Nautilus", window("org.gnome.Nautilus.desktop"), true},
        {"notepad", window("NOTEPAD.EXE"), true},
        {"notepad.exe", window("notepad.exe"), true},
        {"notepad.exe", window("notepad"), true},
        {"fire", window("firefox"), false},
        {"firefox", window("firefox-esr"), false},
        {".exe", window(".exe"), true},
        {"", window(""), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(namesApplication(c.application, c.window), c.names)
            << c.application << " / " << c.window.appId << "," << c.window.wmClass;
}

TEST(MatchRules, TheFirstMatchingRuleWinsElseTheDefault)
{
    RuleSet rules;
    rules.rules = {
        {"firefox", "*YouTube*", 3},
        {"firefox", "", 2},
        {"code", "", 1},
    };
    // A Match holds the profile and the index of the rule that chose it. The YouTube title matches
    // rule 0 before the plain firefox rule 1 is tried.
    EXPECT_EQ(matchRules(rules, window("firefox", "", "", "Cats - YouTube")), (Match{3, 0}));
    EXPECT_EQ(matchRules(rules, window("firefox", "", "", "News")), (Match{2, 1}));
    // Matches through the instance "code", with case ignored.
    EXPECT_EQ(matchRules(rules, window("", "Code", "code")), (Match{1, 2}));
    EXPECT_EQ(matchRules(rules, window("gimp")), (Match{kStay, Match::kDefault}));
    rules.defaultProfile = 2;
    EXPECT_EQ(matchRules(rules, window("gimp")), (Match{2, Match::kDefault}));
    // A window the desktop hides matches nothing, not even the default.
    FocusedWindow hidden = window("firefox");
    hidden.seen = false;
    // The default is 2 here, yet the hidden window still gets kStay.
    EXPECT_EQ(matchRules(rules, hidden), (Match{kStay, Match::kDefault}));
}

TEST(CheckRule, TrimsAndRefusesWhatCannotBeStored)
{
    Rule trimmed{"  firefox \t", " *Tube* ", 2};
    EXPECT_EQ(checkRule(trimmed), "");
    EXPECT_EQ(trimmed, (Rule{"firefox", "*Tube*", 2}));

    Rule badUtf8{"app\xFF", "", 1};
    EXPECT_EQ(checkRule(badUtf8), "");
    EXPECT_EQ(badUtf8.application, "app\xEF\xBF\xBD");

    const Rule refused[] = {
        {"", "", 1},
        {"   ", "", 1},
        {std::string(kMaxApplicationBytes + 1, 'a'), "", 1},
        {"a", std::string(kMaxTitlePatternBytes + 1, 't'), 1},
        {"a\x01"
         "b",
         "", 1},
        {"a", "x\x7F", 1},
        {"a", "", 0},
        {"a", "", 4},
    };
    for (Rule rule : refused)
        EXPECT_NE(checkRule(rule), "") << rule.application << "|" << rule.title << "|" << rule.profile;
    // Lengths exactly at both limits, with profile 3, are accepted.
    Rule longest{std::string(kMaxApplicationBytes, 'a'), std::string(kMaxTitlePatternBytes, 't'), 3};
    EXPECT_EQ(checkRule(longest), "");
}

class RuleEditing : public ::testing::Test
{
protected:
    // The fixture starts enabled, with default kStay and rules a, b, c on profiles 1 to 3.
    RuleSet m_rules{true, kStay, {{"a", "", 1}, {"b", "", 2}, {"c", "", 3}}};

    // Joins the application names, so "abc" shows the list's order.
    std::string order() const
    {
        std::string names;
        for (const Rule& rule : m_rules.rules)
            names += rule.application;
        return names;
    }
};

TEST_F(RuleEditing, InsertsAtAPositionOrAtTheEnd)
{
    EXPECT_EQ(insertRule(m_rules, {"x", "", 1}, 0), "");
    EXPECT_EQ(insertRule(m_rules, {"y", "", 1}, 2), "");
    // Trace: x at 0 gives xabc, y at 2 gives xaybc, and 99 is past the end so z is appended,
    // giving xaybcz.
    EXPECT_EQ(insertRule(m_rules, {"z", "", 1}, 99), "");
    EXPECT_EQ(order(), "xaybcz");
    // insertRule runs the rule check, so a blank application is refused and the list is left as it
    // was.
    EXPECT_NE(insertRule(m_rules, {"", "", 1}, 0), "");
    EXPECT_EQ(order(), "xaybcz");
}

TEST_F(RuleEditing, RefusesMoreRulesThanTheListHolds)
{
    m_rules.rules.assign(kMaxRules, Rule{"a", "", 1});
    EXPECT_NE(insertRule(m_rules, {"b", "", 1}, 0), "");
    EXPECT_EQ(m_rules.rules.size(), kMaxRules);
}

TEST_F(RuleEditing, MovesReplacesAndRemovesWithinTheList)
{
    // Index 2 (c) is moved to the front, then moved back to the end. Moving a rule onto its own
    // place changes nothing and is not an error.
    EXPECT_EQ(moveRule(m_rules, 2, 0), "");
    EXPECT_EQ(order(), "cab");
    EXPECT_EQ(moveRule(m_rules, 0, 2), "");
    EXPECT_EQ(order(), "abc");
    EXPECT_EQ(moveRule(m_rules, 1, 1), "");
    EXPECT_EQ(order(), "abc");
    EXPECT_EQ(replaceRule(m_rules, 1, {"q", "t", 3}), "");
    EXPECT_EQ(m_rules.rules[1], (Rule{"q", "t", 3}));
    // After replacing b with q, removing index 0 leaves qc.
    EXPECT_EQ(removeRule(m_rules, 0), "");
    EXPECT_EQ(order(), "qc");
}

TEST_F(RuleEditing, PositionsOutsideTheListChangeNothingAndSaySo)
{
    // Messages count from 1, so index 3 is reported as "rule 4".
    EXPECT_EQ(moveRule(m_rules, 3, 0), "there is no rule 4 (rules 1 to 3)");
    EXPECT_EQ(moveRule(m_rules, 0, 3), "there is no rule 4 (rules 1 to 3)");
    EXPECT_EQ(removeRule(m_rules, 7), "there is no rule 8 (rules 1 to 3)");
    EXPECT_NE(replaceRule(m_rules, 3, {"x", "", 1}), "");
    // The index is valid, but profile 9 fails the rule check.
    EXPECT_NE(replaceRule(m_rules, 0, {"x", "", 9}), "");
    EXPECT_EQ(order(), "abc");
    RuleSet empty;
    EXPECT_EQ(removeRule(empty, 0), "there is no rule 1 (the list is empty)");
}

TEST_F(RuleEditing, TheDefaultIsAProfileOrStay)
{
    for (int profile : {1, 2, 3, kStay}) {
        EXPECT_EQ(setDefaultProfile(m_rules, profile), "");
        EXPECT_EQ(m_rules.defaultProfile, profile);
    }
    EXPECT_NE(setDefaultProfile(m_rules, 4), "");
    EXPECT_NE(setDefaultProfile(m_rules, -1), "");
    // The refused 4 and -1 leave the last accepted value, kStay, in place.
    EXPECT_EQ(m_rules.defaultProfile, kStay);
}

} // namespace
} // namespace tesmarin::autoswitch
