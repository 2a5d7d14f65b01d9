#pragma once

#include "clicommand.h"

namespace tesmarin::cli {

// Every command first reads the keyboard as the program does when it
// arrives (default key map, settings), so it encodes with the keyboard's own
// map and macro capacity.

// status: keyboards present, active profile, macro capacity, mode list.
int runStatus(const GlobalOptions& options, const CommandArguments& arguments);
// switch N: makes on-board profile N (0-2) active.
int runSwitch(const GlobalOptions& options, const CommandArguments& arguments);
// backup FILE: reads the keyboard's key maps and macros into a profile file.
int runBackup(const GlobalOptions& options, const CommandArguments& arguments);
// restore FILE: checks a profile file and sends its three profiles and macros.
int runRestore(const GlobalOptions& options, const CommandArguments& arguments);

} // namespace tesmarin::cli
