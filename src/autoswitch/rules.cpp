/*
 * Matches a focused window against the ordered rules and edits the rule list. Matching compares a
 * rule's application with each of the window's three names, with ".exe" or ".desktop" dropped from
 * both sides, then checks the title pattern. The first rule that matches gives the profile, or
 * else the set's default. Each editing function validates before it changes anything, and an empty
 * returned string means success.
 */
#include "autoswitch/rules.h"

#include "autoswitch/textmatch.h"

#include <algorithm>
#include <array>

namespace tesmarin::autoswitch {

namespace {

// A name without the suffix some desktops add to it ("firefox.exe",
// "org.example.App.desktop"), so the user need not write it.
std::string_view withoutSuffix(std::string_view name)
{
    // A suffix is dropped only when something remains before it, so ".exe" alone is still compared
    // whole.
    static constexpr std::array<std::string_view, 2> kSuffixes{".exe", ".desktop"};
    for (std::string_view suffix : kSuffixes)
        if (name.size() > suffix.size() && sameText(name.substr(name.size() - suffix.size()), suffix))
            return name.substr(0, name.size() - suffix.size());
    return name;
}

std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    const std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos)
        return {};
    // The substring runs from the first to the last non-space byte inclusive, so "  vim \n" gives
    // "vim".
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

bool hasControlCharacter(std::string_view text)
{
    // The cast keeps bytes of multibyte UTF-8 (0x80 and above) from reading as negative where char
    // is signed, so they never count as control characters.
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

bool isProfile(int profile)
{
    return profile >= kFirstProfile && profile <= kLastProfile;
}

std::string noRule(std::size_t position, std::size_t count)
{
    // Positions are 0-based but the message counts from 1: position 4 in a list of 3 reads "there
    // is no rule 5 (rules 1 to 3)".
    return "there is no rule " + std::to_string(position + 1) + " (" +
           (count == 0 ? std::string("the list is empty") : "rules 1 to " + std::to_string(count)) + ")";
}

} // namespace

bool namesApplication(std::string_view application, const FocusedWindow& window)
{
    const std::string_view wanted = withoutSuffix(application);
    // An empty application names nothing, and the window's empty names are skipped, so two blanks
    // never match.
    if (wanted.empty())
        return false;
    for (const std::string* name : {&window.appId, &window.wmClass, &window.wmInstance})
        if (!name->empty() && sameText(withoutSuffix(*name), wanted))
            return true;
    return false;
}

bool ruleMatches(const Rule& rule, const FocusedWindow& window)
{
    return window.seen && namesApplication(rule.application, window) &&
           (rule.title.empty() || titleMatches(rule.title, window.title));
}

Match matchRules(const RuleSet& rules, const FocusedWindow& window)
{
    // An unseen window gives a Match with profile kStay, not the set's default profile, so the
    // profile stays as it is.
    if (!window.seen)
        return {};
    for (std::size_t i = 0; i < rules.rules.size(); ++i)
        if (ruleMatches(rules.rules[i], window))
            return {rules.rules[i].profile, int(i)};
    return {rules.defaultProfile, Match::kDefault};
}

std::string checkRule(Rule& rule)
{
    rule.application = wellFormedUtf8(trimmed(rule.application));
    rule.title = wellFormedUtf8(trimmed(rule.title));
    if (rule.application.empty())
        return "a rule needs an application: an app id, a window class or an executable's name";
    if (rule.application.size() > kMaxApplicationBytes)
        return "the application's name is longer than " + std::to_string(kMaxApplicationBytes) + " bytes";
    if (rule.title.size() > kMaxTitlePatternBytes)
        return "the title pattern is longer than " + std::to_string(kMaxTitlePatternBytes) + " bytes";
    if (hasControlCharacter(rule.application) || hasControlCharacter(rule.title))
        return "the application and the title pattern cannot hold control characters";
    if (!isProfile(rule.profile))
        return "profile " + std::to_string(rule.profile) + " does not exist: profiles are numbered 1 to 3";
    return {};
}

std::string insertRule(RuleSet& rules, Rule rule, std::size_t position)
{
    if (std::string error = checkRule(rule); !error.empty())
        return error;
    if (rules.rules.size() >= kMaxRules)
        return "the list holds the most rules it can, " + std::to_string(kMaxRules);
    // A position past the end appends: position 10 in a list of 3 inserts at index 3.
    position = std::min(position, rules.rules.size());
    rules.rules.insert(rules.rules.begin() + std::ptrdiff_t(position), std::move(rule));
    return {};
}

std::string replaceRule(RuleSet& rules, std::size_t position, Rule rule)
{
    if (position >= rules.rules.size())
        return noRule(position, rules.rules.size());
    if (std::string error = checkRule(rule); !error.empty())
        return error;
    rules.rules[position] = std::move(rule);
    return {};
}

std::string removeRule(RuleSet& rules, std::size_t position)
{
    if (position >= rules.rules.size())
        return noRule(position, rules.rules.size());
    rules.rules.erase(rules.rules.begin() + std::ptrdiff_t(position));
    return {};
}

std::string moveRule(RuleSet& rules, std::size_t from, std::size_t to)
{
    const std::size_t count = rules.rules.size();
    if (from >= count)
        return noRule(from, count);
    if (to >= count)
        return noRule(to, count);
    // `to` indexes the list without the moved rule: moving from 0 to 2 in [A,B,C] first gives
    // [B,C], then [B,C,A].
    Rule rule = std::move(rules.rules[from]);
    rules.rules.erase(rules.rules.begin() + std::ptrdiff_t(from));
    rules.rules.insert(rules.rules.begin() + std::ptrdiff_t(to), std::move(rule));
    return {};
}

std::string setDefaultProfile(RuleSet& rules, int profile)
{
    // kStay (0) is accepted only here as the default, never as a rule's profile.
    if (profile != kStay && !isProfile(profile))
        return "profile " + std::to_string(profile) +
               " does not exist: the default is a profile 1 to 3, or staying as it is";
    rules.defaultProfile = profile;
    return {};
}

} // namespace tesmarin::autoswitch
