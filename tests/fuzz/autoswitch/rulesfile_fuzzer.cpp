// The rules' file is outside input: any bytes must either load into rules
// that could have been stored (each passes the editing checks unchanged, the
// list within its bound) or be refused; what loads saves and loads back the
// same, and matching a window against it ends.

#include "autoswitch/rules.h"
#include "autoswitch/rulesfile.h"

#include <cstdlib>
#include <string_view>

using namespace tesmarin::autoswitch;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    RuleSet rules;
    std::string error;
    if (!rulesFromJson(text, rules, error)) {
        if (error.empty())
            std::abort(); // a refusal says why
        return 0;
    }
    if (rules.rules.size() > kMaxRules ||
        (rules.defaultProfile != kStay &&
         (rules.defaultProfile < kFirstProfile || rules.defaultProfile > kLastProfile)))
        std::abort();
    for (const Rule& rule : rules.rules) {
        Rule checked = rule;
        if (!checkRule(checked).empty() || !(checked == rule))
            std::abort();
    }
    RuleSet again;
    if (!rulesFromJson(rulesToJson(rules), again, error) || !(again == rules))
        std::abort();
    // Each rule's own name and pattern, as a window would carry them.
    for (const Rule& rule : rules.rules) {
        FocusedWindow window;
        window.seen = true;
        window.wmClass = rule.application;
        window.title = rule.title;
        const Match match = matchRules(rules, window);
        if (match.rule >= int(rules.rules.size()))
            std::abort();
    }
    return 0;
}
