#pragma once

#include "clicommand.h"

namespace tesmarin::cli {

// Every command first reads the keyboard as the program does when it
// arrives (default key map, settings), so it encodes with the keyboard's own
// map and macro capacity.

// status: keyboards present, active profile, macro capacity, mode list.
int runStatus(const GlobalOptions& options, const CommandArguments& arguments);
// switch N: makes on-board profile N (1-3, as the user numbers them) active.
int runSwitch(const GlobalOptions& options, const CommandArguments& arguments);
// backup FILE: reads the keyboard's key maps and macros into a profile file.
int runBackup(const GlobalOptions& options, const CommandArguments& arguments);
// restore FILE: checks a profile file and sends its three profiles and macros.
int runRestore(const GlobalOptions& options, const CommandArguments& arguments);

// light: prints each profile's lighting; with --profile N and any of --mode,
// --brightness, --speed, --direction, --colour, --user-slot writes those
// fields of profile N. Bad values are refused (exit 64) before anything is sent.
int runLight(const GlobalOptions& options, const CommandArguments& arguments);
// mask --profile N --slot S [--all | --none | --light KEY... | --darken KEY...]:
// edits a user-mode mask by the keys' English names and prints the lit keys.
int runMask(const GlobalOptions& options, const CommandArguments& arguments);

} // namespace tesmarin::cli
