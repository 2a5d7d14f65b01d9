/*
 * Implements the macro list, export and import commands over a profile file loaded into a
 * model::ProfileImage. Each command loads the file through loadProfileArgument and returns that
 * exit code unchanged when loading fails. Other errors are reported on stderr by printFileError
 * and end in ExitFailure. Export and import first check, through refuseSameFile, that their two
 * files are not one file, before anything is read. This keeps the file being written from being
 * the one being read.
 */
#include "macrocommands.h"

#include "filecommands.h"
#include "jsonoutput.h"

#include "model/profileimage.h"
#include "model/textformat.h"
#include "storage/macrojson.h"
#include "storage/profilefile.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace tesmarin::cli {

int runMacroList(const GlobalOptions& options, const CommandArguments& arguments)
{
    model::ProfileImage image;
    if (const int loaded = loadProfileArgument(arguments.file, image); loaded != ExitOk)
        return loaded;
    // JSON form: one object holding a "macros" array, names passed through the JSON library, which
    // escapes them.
    if (options.json) {
        Json macros = Json::array();
        for (const model::MacroRecord& m : image.macros())
            macros.push_back({{"id", m.macroId},
                              {"name", model::toUtf8(m.name())},
                              {"repeat", m.repeatCount},
                              {"events", m.usedEvents().size()}});
        std::fputs(indentedJson({{"macros", std::move(macros)}}).c_str(), stdout);
        return ExitOk;
    }
    // Text form, one line per macro, e.g. 5 "Copy": repeat 1, 3 events; jsonQuoted keeps control
    // characters in a name from reaching the terminal unescaped.
    for (const model::MacroRecord& m : image.macros())
        std::printf("%u %s: repeat %u, %s\n", m.macroId, jsonQuoted(model::toUtf8(m.name())).c_str(),
                    m.repeatCount, counted(m.usedEvents().size(), "event").c_str());
    return ExitOk;
}

int runMacroExport(const GlobalOptions&, const CommandArguments& arguments)
{
    // Here the profile file is read and the macro file written, so the profile file is the input.
    if (refuseSameFile(arguments.file, arguments.macroFile, "the profile file to read"))
        return ExitUsage;
    model::ProfileImage image;
    if (const int loaded = loadProfileArgument(arguments.file, image); loaded != ExitOk)
        return loaded;
    // Looks the macro up by its id, not by its place in the list.
    const auto macros = image.macros();
    const auto found = std::find_if(macros.begin(), macros.end(), [&](const model::MacroRecord& m) {
        return m.macroId == arguments.macroId;
    });
    if (found == macros.end()) {
        printFileError(arguments.file, "has no macro " + std::to_string(arguments.macroId) +
                                           " (tesmarinctl macro list shows the ids)");
        return ExitFailure;
    }
    std::string error;
    // On failure writeMacroFile fills `error` with the reason, printed after the macro file's
    // name.
    if (!storage::writeMacroFile(arguments.macroFile, *found, englishTexts(), error)) {
        printFileError(arguments.macroFile, error);
        return ExitFailure;
    }
    return ExitOk;
}

int runMacroImport(const GlobalOptions&, const CommandArguments& arguments)
{
    // The roles swap: the macro file is read, and the profile file is read and then written back.
    if (refuseSameFile(arguments.macroFile, arguments.file, "the macro file to read"))
        return ExitUsage;
    // A pipe or device given as the macro file is refused before the profile is even loaded.
    if (refuseIrregularInput(arguments.macroFile))
        return ExitFailure;
    model::ProfileImage image;
    if (const int loaded = loadProfileArgument(arguments.file, image); loaded != ExitOk)
        return loaded;
    model::MacroRecord macro;
    std::string error;
    if (!storage::readMacroFile(arguments.macroFile, englishTexts(), macro, error)) {
        printFileError(arguments.macroFile, error);
        return ExitFailure;
    }
    // importMacro returns the new macro's id, or 0 with `error` saying why. The profile file is
    // written only after it succeeds, so a failed import leaves the file on disk untouched.
    const std::uint16_t id = storage::importMacro(image, macro, error);
    if (id == 0) {
        printFileError(arguments.file, error);
        return ExitFailure;
    }
    // writeProfileFile reports success as 1; any other result counts as a failure.
    if (storage::writeProfileFile(arguments.file, image) != 1) {
        printFileError(arguments.file, "cannot be written");
        return ExitFailure;
    }
    std::printf("imported as macro %u\n", unsigned(id));
    return ExitOk;
}

} // namespace tesmarin::cli
