#pragma once

#include "clicommand.h"

#include <span>
#include <string_view>

namespace tesmarin::cli {

// status: keyboards present, active profile, macro capacity, mode list.
int runStatus(const GlobalOptions& options, std::span<const std::string_view> args);
// switch N: makes on-board profile N (0-2) active.
int runSwitch(const GlobalOptions& options, std::span<const std::string_view> args);

} // namespace tesmarin::cli
