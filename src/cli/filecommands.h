#pragma once

// Commands on profile files: new, validate, info.

#include "clicommand.h"

#include "model/keycatalog.h"
#include "storage/profilefile.h"

#include <filesystem>
#include <string_view>

namespace tesmarin::cli {

int runNewCommand(const GlobalOptions& options, const CommandArguments& arguments);
int runValidateCommand(const GlobalOptions& options, const CommandArguments& arguments);
int runInfoCommand(const GlobalOptions& options, const CommandArguments& arguments);

// Texts of the English language file (section TEXT) beside the tool or in its
// installed data folder; empty for a key it does not have.
const model::TextLookup& englishTexts();
// The English name of a lighting mode (section MODE); empty when it has none.
std::string englishModeName(int mode);
// A key's English text, or "key 0x...." when it has none.
std::string keyName(model::KeyId key);
// Why a profile file check failed, for people ("not a profile file (wrong magic number)").
const char* checkText(storage::ProfileFileCheck check);
// A record's name for people: its key, "G3 bank B", or "record 700".
std::string recordName(int index);
// "1 macro", "2 macros": the count with the noun in agreement.
std::string counted(std::size_t count, std::string_view noun);
// Checks a profile file named on the command line, saying on stderr why it is refused.
storage::ProfileFileCheck validateProfileArgument(const std::filesystem::path& path);
// The exit code of a check: 0 valid, 2 cannot be opened, 1 otherwise.
int exitCodeOfCheck(storage::ProfileFileCheck check);
// Validates and loads a profile file named on the command line. Returns ExitOk,
// or the exit code after saying on stderr why the file cannot be used.
int loadProfileArgument(const std::filesystem::path& path, model::ProfileImage& image);
// Whether `path` exists and is not a regular file (a pipe would block the
// read, a device would never end it), saying so on stderr.
bool refuseIrregularInput(const std::filesystem::path& path);
// Whether `output` names the file `input` names (by device and inode when both
// exist, so links and other names count; by the path they lead to when not),
// saying on stderr that it will not be overwritten. `inputRole` says what
// `input` is: "the file to read".
bool refuseSameFile(const std::filesystem::path& input, const std::filesystem::path& output,
                    std::string_view inputRole);
// "tesmarinctl: PATH: WHAT" on stderr.
void printFileError(const std::filesystem::path& path, std::string_view what);

} // namespace tesmarin::cli
