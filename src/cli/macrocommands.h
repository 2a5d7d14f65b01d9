#pragma once

// macro list, export and import: single macros of a profile file as macro
// files (storage/macrojson.h), to share them between profiles and people.

#include "clicommand.h"

namespace tesmarin::cli {

// macro list FILE.tsm: id, name, repeat count and event count of each macro.
int runMacroList(const GlobalOptions& options, const CommandArguments& arguments);
// macro export FILE.tsm N OUT.json: writes macro N (its id) as a macro file.
int runMacroExport(const GlobalOptions& options, const CommandArguments& arguments);
// macro import FILE.tsm IN.json: adds the macro file's macro with the smallest
// free id and writes the profile file back; on any error it is left as it was.
int runMacroImport(const GlobalOptions& options, const CommandArguments& arguments);

} // namespace tesmarin::cli
