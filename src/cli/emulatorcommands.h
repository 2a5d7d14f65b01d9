#pragma once

// tesmarinctl's emulator commands: what a keyboard does by itself (unplugged
// and plugged in again, a key it handles on its own pressed), done to the
// emulated keyboard of a program that runs on the same state file.

#include "clicommand.h"

namespace tesmarin::cli {

int runEmulatorUnplug(const GlobalOptions& options, const CommandArguments& arguments);
int runEmulatorPlug(const GlobalOptions& options, const CommandArguments& arguments);
int runEmulatorPress(const GlobalOptions& options, const CommandArguments& arguments);

} // namespace tesmarin::cli
