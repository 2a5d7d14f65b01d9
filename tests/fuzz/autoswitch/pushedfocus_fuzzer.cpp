// The focus a desktop's integration pushes (WindowFocus: app id, window
// class, title) is outside input: whatever the strings, the window the
// program keeps is bounded, well-formed UTF-8, and seen only with a name;
// and a title pattern made of outside text matches it in bounded time.
// The input is the three strings and a title pattern, separated by NUL bytes.

#include "autoswitch/pushedfocus.h"
#include "autoswitch/rules.h"
#include "autoswitch/switchengine.h"
#include "autoswitch/textmatch.h"

#include <array>
#include <cstdlib>
#include <string_view>

using namespace tesmarin::autoswitch;

namespace {

bool wellFormed(const std::string& text)
{
    return wellFormedUtf8(text) == text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::array<std::string_view, 4> parts;
    for (std::string_view& part : parts) {
        const std::size_t end = rest.find('\0');
        part = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    const FocusedWindow window = pushedFocus(parts[0], parts[1], parts[2]);
    for (const std::string* name : {&window.appId, &window.wmClass, &window.wmInstance})
        // An ill-formed byte becomes U+FFFD, three bytes.
        if (name->size() > kMaxPushedNameBytes * 3 || !wellFormed(*name))
            std::abort();
    if (window.title.size() > kMaxTitleBytes * 3 || !wellFormed(window.title))
        std::abort();
    if (window.seen != !applicationName(window).empty() || (!window.seen && !window.title.empty()))
        std::abort();
    Rule rule{std::string(leadingBytes(parts[1], kMaxApplicationBytes)),
              std::string(leadingBytes(parts[3], kMaxTitlePatternBytes)), kFirstProfile};
    if (checkRule(rule).empty()) {
        RuleSet rules;
        rules.rules.push_back(rule);
        const Match match = matchRules(rules, window);
        if (match.rule != Match::kDefault && (match.rule != 0 || !window.seen))
            std::abort();
    }
    titleMatches(parts[3], window.title);
    return 0;
}
