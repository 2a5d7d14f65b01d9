#pragma once

// The per-application rules: which on-board profile the keyboard takes while
// an application is in front. An ordered list (the first rule that matches
// wins), a default for applications no rule names (a profile, or staying as
// it is), and whether the switching is on at all.
// Standard C++ only.

#include "autoswitch/focusedwindow.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tesmarin::autoswitch {

// Profiles are numbered as the user numbers them, 1 to 3.
inline constexpr int kFirstProfile = 1;
inline constexpr int kLastProfile = 3;
// The default that leaves the profile as it is.
inline constexpr int kStay = 0;

// Bounds of what a rule holds (bytes of UTF-8) and of the list.
inline constexpr std::size_t kMaxApplicationBytes = 255;
inline constexpr std::size_t kMaxTitlePatternBytes = 255;
inline constexpr std::size_t kMaxRules = 500;

struct Rule
{
    // A Wayland app id, an X11 WM_CLASS class or instance, or an executable's
    // file name, compared without regard to case; a trailing ".exe" or
    // ".desktop" on either side is not needed.
    std::string application;
    // Empty: any title. Otherwise text the title contains, '*' any run of
    // characters, '?' one character, without regard to case.
    std::string title;
    int profile = kFirstProfile; // 1-3

    friend bool operator==(const Rule&, const Rule&) = default;
};

struct RuleSet
{
    bool enabled = true;
    int defaultProfile = kStay; // 1-3, or kStay
    std::vector<Rule> rules;

    friend bool operator==(const RuleSet&, const RuleSet&) = default;
};

// Which profile the window asks for, and why.
struct Match
{
    static constexpr int kDefault = -1;

    int profile = kStay; // 1-3; kStay: none (no rule, and the default stays)
    int rule = kDefault; // the index of the rule that matched, kDefault for the default

    friend bool operator==(const Match&, const Match&) = default;
};

// Whether a rule's application names the window's application.
bool namesApplication(std::string_view application, const FocusedWindow& window);
bool ruleMatches(const Rule& rule, const FocusedWindow& window);
// The first rule that matches, else the default. A window not seen matches nothing.
Match matchRules(const RuleSet& rules, const FocusedWindow& window);

// --- Editing, as the tool, the session interface and the rules window do it.
// Each checks its arguments and changes nothing when it returns an error: a
// sentence in English for the tool and the interface (the window offers only
// what passes). Positions are indexes 0.. of the list; the messages number
// the rules from 1, as the user does.

// The rule as it would be stored: the application and the pattern trimmed of
// surrounding white space, ill-formed UTF-8 replaced. Empty error when it may
// be stored.
std::string checkRule(Rule& rule);
// Adds the rule at `position` (at most the list's length: the end).
std::string insertRule(RuleSet& rules, Rule rule, std::size_t position);
std::string replaceRule(RuleSet& rules, std::size_t position, Rule rule);
std::string removeRule(RuleSet& rules, std::size_t position);
// Takes the rule at `from` out and puts it back at `to` (0.. in the list without it).
std::string moveRule(RuleSet& rules, std::size_t from, std::size_t to);
std::string setDefaultProfile(RuleSet& rules, int profile);

} // namespace tesmarin::autoswitch
