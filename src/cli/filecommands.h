#pragma once

// Commands on profile files: new, validate, info.

#include "clicommand.h"

namespace tesmarin::cli {

int runNewCommand(const GlobalOptions& options, std::span<const std::string_view> args);
int runValidateCommand(const GlobalOptions& options, std::span<const std::string_view> args);
int runInfoCommand(const GlobalOptions& options, std::span<const std::string_view> args);

} // namespace tesmarin::cli
