/*
 * Locates, reads, writes and serialises the rules file. Reading parses a size- and depth-bounded
 * JSON object, checks each member and adds every rule through insertRule, so a file meets the same
 * checks as an edit. Any failure rejects the whole file. Saving first moves aside a file that
 * exists but cannot be read as rules, under a free ".damaged" name, and then writes the new text
 * atomically.
 */
#include "autoswitch/rulesfile.h"

#include "model/atomicfile.h"
#include "model/boundedjson.h"

#include <cstdlib>
#include <optional>
#include <span>
#include <system_error>

namespace tesmarin::autoswitch {

namespace {

using Json = nlohmann::json;

// Far more than the most rules take (about 600 bytes each at the longest).
constexpr std::size_t kMaxRulesFileSize = 1024 * 1024;
// The document is three levels deep.
constexpr int kMaxDepth = 8;
constexpr const char* kStayWord = "stay";
// Damaged files kept aside beside the rules: at most this many names are tried.
constexpr int kMaxKeptNames = 100;

std::filesystem::path environmentPath(const char* name)
{
    const char* value = std::getenv(name);
    // An unset variable and an empty one both give an empty path, which callers treat as no
    // folder.
    return value && *value ? std::filesystem::path(value) : std::filesystem::path();
}

bool readProfile(const Json& value, int& profile)
{
    if (!value.is_number_integer())
        return false;
    // The bounds are compared on a long long, so a large number such as 4294967297 is refused
    // instead of being cut down to an int.
    const auto number = value.get<long long>();
    if (number < kFirstProfile || number > kLastProfile)
        return false;
    profile = int(number);
    return true;
}

enum class Member
{
    Required,
    Optional,
};

bool readString(const Json& object, const char* name, std::string& target, Member member, std::string& error)
{
    const auto value = object.find(name);
    if (value == object.end()) {
        if (member == Member::Required)
            error = std::string("\"") + name + "\" is missing";
        // A missing optional member succeeds and leaves target unchanged; a missing required
        // member fails with its message.
        return member == Member::Optional;
    }
    if (!value->is_string()) {
        error = std::string("\"") + name + "\" is not a string";
        return false;
    }
    target = value->get<std::string>();
    return true;
}

bool readRule(const Json& value, std::size_t index, RuleSet& rules, std::string& error)
{
    const std::string where = "rule " + std::to_string(index + 1) + ": ";
    if (!value.is_object()) {
        error = where + "not an object";
        return false;
    }
    Rule rule;
    std::string wrong;
    const auto profile = value.find("profile");
    // readProfile writes no message, so when `wrong` is still empty the failure was the profile.
    if (!readString(value, "application", rule.application, Member::Required, wrong) ||
        !readString(value, "title", rule.title, Member::Optional, wrong) || profile == value.end() ||
        !readProfile(*profile, rule.profile)) {
        error = where + (wrong.empty() ? std::string("\"profile\" is not 1, 2 or 3") : wrong);
        return false;
    }
    // insertRule applies checkRule and the kMaxRules bound, so a file cannot hold what an edit
    // could not; appending at the end keeps the file's order.
    if (std::string refused = insertRule(rules, std::move(rule), rules.rules.size()); !refused.empty()) {
        error = where + refused;
        return false;
    }
    return true;
}

bool readDefault(const Json& root, RuleSet& rules, std::string& error)
{
    const auto value = root.find("default");
    // Without "default", the set keeps the kStay it was constructed with.
    if (value == root.end())
        return true;
    if (value->is_string() && value->get_ref<const std::string&>() == kStayWord) {
        rules.defaultProfile = kStay;
        return true;
    }
    if (readProfile(*value, rules.defaultProfile))
        return true;
    error = "\"default\" is neither \"stay\" nor 1, 2 or 3";
    return false;
}

// A free name beside `path` for keeping it aside; empty when none is free.
std::filesystem::path keptName(const std::filesystem::path& path)
{
    for (int n = 1; n <= kMaxKeptNames; ++n) {
        std::filesystem::path candidate = path;
        // The names tried are the path plus ".damaged", then ".damaged-2" up to ".damaged-100".
        candidate += n == 1 ? std::string(".damaged") : ".damaged-" + std::to_string(n);
        // A name that cannot be looked at is tried: the rename then says why it failed.
        std::error_code code;
        // symlink_status is used instead of status, so a dangling link counts as taken and is not
        // replaced.
        if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, code)))
            return candidate;
    }
    return {};
}

} // namespace

std::filesystem::path rulesFileFromEnvironment()
{
#ifdef _WIN32
    std::filesystem::path config = environmentPath("APPDATA");
#else
    std::filesystem::path config = environmentPath("XDG_CONFIG_HOME");
    if (config.empty()) {
        const std::filesystem::path home = environmentPath("HOME");
        if (!home.empty())
            config = home / ".config";
    }
#endif
    // With XDG_CONFIG_HOME unset and HOME=/home/u this gives
    // /home/u/.config/tesmarin/autoswitch.json; with neither set it gives an empty path, which
    // saving refuses.
    return config.empty() ? config : config / "tesmarin" / "autoswitch.json";
}

std::string rulesToJson(const RuleSet& rules)
{
    // ordered_json keeps insertion order, so the file reads enabled, default, rules, and each rule
    // reads application, title, profile.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Rule& rule : rules.rules) {
        nlohmann::ordered_json entry = {{"application", rule.application}};
        if (!rule.title.empty())
            entry["title"] = rule.title;
        entry["profile"] = rule.profile;
        list.push_back(std::move(entry));
    }
    nlohmann::ordered_json root = {{"enabled", rules.enabled}};
    if (rules.defaultProfile == kStay)
        root["default"] = kStayWord;
    else
        root["default"] = rules.defaultProfile;
    root["rules"] = std::move(list);
    return root.dump(2) + "\n";
}

bool rulesFromJson(std::string_view text, RuleSet& rules, std::string& error)
{
    const std::optional<Json> parsed =
        model::parseBoundedJsonObject(text, {kMaxRulesFileSize, kMaxDepth}, error);
    if (!parsed)
        return false;
    const Json& root = *parsed;
    // Members are read in the order enabled, default, rules, and the first error ends the read.
    RuleSet loaded;
    if (const auto enabled = root.find("enabled"); enabled != root.end()) {
        if (!enabled->is_boolean()) {
            error = "\"enabled\" is not true or false";
            return false;
        }
        loaded.enabled = enabled->get<bool>();
    }
    if (!readDefault(root, loaded, error))
        return false;
    if (const auto list = root.find("rules"); list != root.end()) {
        if (!list->is_array()) {
            error = "\"rules\" is not a list";
            return false;
        }
        for (std::size_t i = 0; i < list->size(); ++i)
            if (!readRule((*list)[i], i, loaded, error))
                return false;
    }
    rules = std::move(loaded);
    return true;
}

LoadedRules loadRulesFile(const std::filesystem::path& path)
{
    LoadedRules loaded;
    std::error_code code;
    // A file that does not exist returns the LoadedRules as constructed; when exists itself fails,
    // the read goes ahead so that the failure is reported.
    if (!std::filesystem::exists(path, code) && !code)
        return loaded;
    std::string error;
    const std::optional<std::string> text = model::readBoundedFile(path, kMaxRulesFileSize, error);
    if (!text || !rulesFromJson(*text, loaded.rules, error)) {
        loaded.result = RulesLoad::Damaged;
        loaded.error = path.string() + ": " + error;
        return loaded;
    }
    loaded.result = RulesLoad::Loaded;
    return loaded;
}

SavedRules saveRulesFile(const std::filesystem::path& path, const RuleSet& rules)
{
    SavedRules outcome;
    if (path.empty()) {
        outcome.error = "there is no configuration folder to keep the rules in (HOME is not set)";
        return outcome;
    }
    std::error_code code;
    // An error here is not acted on, and the rename and the write below reuse code.
    std::filesystem::create_directories(path.parent_path(), code);
    // Only a file that exists but fails to load is moved aside; a missing or valid file is simply
    // replaced.
    if (loadRulesFile(path).result == RulesLoad::Damaged) {
        const std::filesystem::path kept = keptName(path);
        // The comma expression renames the file and then tests the rename's error.
        if (kept.empty() || (std::filesystem::rename(path, kept, code), code)) {
            outcome.error = path.string() + ": cannot be read as rules and cannot be kept aside" +
                            (code ? ": " + code.message() : std::string()) + "; nothing was saved";
            return outcome;
        }
        outcome.keptAside = kept;
    }
    const std::string text = rulesToJson(rules);
    if (!model::writeFileAtomically(
            path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), code)) {
        outcome.error = path.string() + ": cannot be saved: " + code.message();
        return outcome;
    }
    outcome.saved = true;
    return outcome;
}

} // namespace tesmarin::autoswitch
