#pragma once

// The rules' file: readable JSON in the user's configuration folder,
//   { "enabled": true, "default": "stay" or 1-3,
//     "rules": [ { "application": "...", "title": "...", "profile": 1-3 }, ... ] }
// ("title" may be left out). The file is outside input: it is read with
// bounds, and a file that is not such a document (or holds a rule that could
// not be stored) is refused whole. A refused file is never replaced without
// a word: the save that would replace it first keeps it aside, beside it,
// and says where.
// Standard C++ only; the calling thread reads and writes.

#include "autoswitch/rules.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace tesmarin::autoswitch {

// "<configuration folder>/tesmarin/autoswitch.json": $XDG_CONFIG_HOME, else
// $HOME/.config (%APPDATA% on Windows). Empty when the environment names none.
std::filesystem::path rulesFileFromEnvironment();

enum class RulesLoad
{
    Loaded,
    Missing, // no file yet: the rules are the defaults (on, no rules, stay)
    Damaged, // unreadable or not a rules document; `error` says why
};

struct LoadedRules
{
    RulesLoad result = RulesLoad::Missing;
    RuleSet rules; // the defaults unless Loaded
    std::string error;
};

LoadedRules loadRulesFile(const std::filesystem::path& path);

struct SavedRules
{
    bool saved = false;
    std::string error; // why not, naming the file
    // Where the damaged file that stood there was kept; empty when there was none.
    std::filesystem::path keptAside;
};

// Replaces the file whole or not at all (model/atomicfile.h), creating its
// folder. A file there that loadRulesFile would refuse is first renamed to
// "<name>.damaged" (".damaged-2", ... when taken); when it cannot be, nothing
// is written.
SavedRules saveRulesFile(const std::filesystem::path& path, const RuleSet& rules);

// The document, and back (`rules` changes only on success).
std::string rulesToJson(const RuleSet& rules);
bool rulesFromJson(std::string_view text, RuleSet& rules, std::string& error);

} // namespace tesmarin::autoswitch
