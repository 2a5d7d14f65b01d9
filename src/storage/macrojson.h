#pragma once

// Macro files: one macro as a small JSON file, so users can share macros
// between profiles and with each other (the key editor's macro page and
// tesmarinctl macro export / import):
//
//   {
//     "format": "tesmarin macro",
//     "version": 1,
//     "name": "Hello",
//     "repeat": 1,
//     "events": [
//       {"key": "H", "action": "down", "delayMs": 30},
//       {"key": "H", "action": "up", "delayMs": 0}
//     ]
//   }
//
// It is the macro object of the readable profile files (profilejson.h)
// without what belongs to one profile: no id (importing picks one), no "new"
// flag and none of the record's bytes the program does not interpret. One
// reader and one writer serve both files. The README describes every member.

#include "model/keycatalog.h"
#include "model/profileimage.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tesmarin::storage {

// The largest macro file read: 2000 events take about 150 KB as written.
inline constexpr std::size_t kMaxMacroJsonSize = 4 * 1024 * 1024;

// The macro as JSON, two-space indented, ending in a line break. `texts`
// looks up the English key texts (language file section TEXT).
std::string macroToJson(const model::MacroRecord& macro, const model::TextLookup& texts);

// Reads a macro file's JSON. The text is outside input: every member is
// checked (unknown names and members, a key name that is no key, a delay or
// repeat count outside its field, more than 2000 events) and on any error
// `macro` is left untouched and `error` names the place as a JSON pointer
// ("/events/3/key: unknown key "Foo""). A name longer than 249 characters is
// cut to 249. The macro read has id 0 and is not marked new.
bool macroFromJson(std::string_view json, const model::TextLookup& texts, model::MacroRecord& macro,
                   std::string& error);

// The same for files: macroToJson written atomically (a failed write leaves
// the file as it was); macroFromJson of a file of at most kMaxMacroJsonSize
// bytes. On failure `error` says why ("no such file", "cannot be opened", a
// place in the JSON, ...), without the path.
bool writeMacroFile(const std::filesystem::path& path, const model::MacroRecord& macro,
                    const model::TextLookup& texts, std::string& error);
bool readMacroFile(const std::filesystem::path& path, const model::TextLookup& texts,
                   model::MacroRecord& macro, std::string& error);

// What an imported macro is to the list it joins.
enum class ImportedMacro
{
    Applied,    // a profile's own list (isNew 0), as profile files hold it
    NotApplied, // the key editor's working copies (isNew 1) until its Apply commits them
};

// Appends the macro to the list with the smallest id of 1..100 no macro uses
// and `as` in its isNew. Returns the id, or 0 when the list already holds 100
// macros (the list is left as it was).
std::uint16_t addImportedMacro(std::vector<model::MacroRecord>& macros, const model::MacroRecord& macro,
                               ImportedMacro as);

// addImportedMacro on the image's macro list, as an applied macro. Returns
// the id, or 0 with `error` saying why (100 macros already); the image is
// then unchanged. Hold ImageLock when it is the edit image.
std::uint16_t importMacro(model::ProfileImage& image, const model::MacroRecord& macro, std::string& error);

} // namespace tesmarin::storage
