#pragma once

// rules and focus: the per-application rules and what the program sees of
// the window in front. While the program runs they go through its session
// interface; without it `rules` edits the rules' file itself (locked,
// written whole or not at all), and `focus` has nothing to ask.

#include "clicommand.h"

namespace tesmarin::cli {

int runRulesList(const GlobalOptions& options, const CommandArguments& arguments);
int runRulesAdd(const GlobalOptions& options, const CommandArguments& arguments);
int runRulesRemove(const GlobalOptions& options, const CommandArguments& arguments);
int runRulesMove(const GlobalOptions& options, const CommandArguments& arguments);
int runRulesDefault(const GlobalOptions& options, const CommandArguments& arguments);
int runRulesOn(const GlobalOptions& options, const CommandArguments& arguments);
int runRulesOff(const GlobalOptions& options, const CommandArguments& arguments);
int runFocus(const GlobalOptions& options, const CommandArguments& arguments);

} // namespace tesmarin::cli
