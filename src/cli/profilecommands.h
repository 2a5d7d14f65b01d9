#pragma once

// export and import: profile files as readable JSON (storage/profilejson.h).

#include "clicommand.h"

namespace tesmarin::cli {

// export FILE.tsm OUT.json: checks the profile file and writes its JSON.
int runExport(const GlobalOptions& options, const CommandArguments& arguments);
// import IN.json OUT.tsm: checks the JSON whole, then writes the profile file;
// on any error nothing is written.
int runImport(const GlobalOptions& options, const CommandArguments& arguments);

} // namespace tesmarin::cli
