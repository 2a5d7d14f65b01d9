/*
 * Serves the profile file commands (new, validate, info) and the helpers other commands use to
 * check, load and name a profile file. A file is checked from its head block before it is read in
 * full, and each refusal is printed with its reason and mapped to an exit code. A loaded image is
 * printed either as text for people or as JSON. Key, mode and function names come from an English
 * language file that is found next to the executable and loaded once into a static that later
 * calls share.
 */
#include "filecommands.h"

#include "keys/keysummaries.h"

#include "jsonoutput.h"

#include "model/atomicfile.h"
#include "model/keycatalog.h"
#include "model/profileimage.h"
#include "model/textformat.h"
#include "presentation/inifile.h"
#include "storage/profilefile.h"
#include "storage/profilejson.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tesmarin::cli {

using model::AssignmentKind;
using model::KeyAssignment;
using model::ProfileImage;
using storage::ProfileFileCheck;

namespace {

// Record indices below 256 are key catalogue rows.
constexpr int kKeyRows = 256;

} // namespace

// Turns each check result into the words printed after the file name; validate prints these for
// every refusal except the too-large case.
const char* checkText(ProfileFileCheck check)
{
    switch (check) {
    case ProfileFileCheck::Valid:
        return "valid";
    case ProfileFileCheck::Absent:
        return "no such file";
    case ProfileFileCheck::CannotOpen:
        return "cannot be opened";
    case ProfileFileCheck::OutOfMemory:
        return "out of memory";
    case ProfileFileCheck::BadFileSize:
        return "not a profile file (under 32832 bytes or 4 GiB or more)";
    case ProfileFileCheck::BadMagic:
        return "not a profile file (wrong magic number)";
    case ProfileFileCheck::BadHeaderSize:
        return "not a valid profile file (wrong header size)";
    case ProfileFileCheck::BadFormatVersion:
        return "not a valid profile file (unsupported format version)";
    case ProfileFileCheck::BadTotalSize:
        return "not a valid profile file (total size does not match its parts)";
    case ProfileFileCheck::BadRecordCount:
        return "not a valid profile file (wrong record count)";
    case ProfileFileCheck::TooManyMacros:
        return "not a valid profile file (more than 100 macros)";
    case ProfileFileCheck::BadHeaderFlag:
        return "not a valid profile file (unknown header flag)";
    case ProfileFileCheck::BadHeaderSum:
        return "not a valid profile file (header checksum mismatch)";
    }
    // Reached only for a value outside the enumerators, such as a number cast to the enum.
    return "unknown problem";
}

namespace {

// Only CannotOpen has its own exit code; Absent and every format fault share ExitFailure.
int exitCodeOf(ProfileFileCheck check)
{
    switch (check) {
    case ProfileFileCheck::Valid:
        return ExitOk;
    case ProfileFileCheck::CannotOpen:
        return ExitCannotOpen;
    default:
        return ExitFailure;
    }
}

// The largest profile file the program makes: 100 macros and the longest
// text in every record. Larger files are refused before they are read.
constexpr std::uint64_t kLargestProfileFile = model::expectedTotalSize(
    model::kMaxMacroCount,
    std::uint64_t(model::kRecordCount) * (storage::kMaxTextBlockLength + 1) * sizeof(char16_t));

// The header check needs block 1 at most: a file's first kMainBlockSize
// bytes give the same outcome as the whole of it, once its size is known to
// be a profile's.
ProfileFileCheck checkHead(const std::filesystem::path& path, bool& tooLarge)
{
    // The error code keeps status from throwing; a failed stat gives a status for which exists is
    // false, so it is reported as Absent.
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status))
        return ProfileFileCheck::Absent;
    std::ifstream in;
    // Only regular files are opened, so a directory or device leaves the stream closed and is
    // reported as CannotOpen.
    if (std::filesystem::is_regular_file(status))
        in.open(path, std::ios::binary);
    if (!in.is_open())
        return ProfileFileCheck::CannotOpen;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error)
        return ProfileFileCheck::CannotOpen;
    // The size is checked before anything is read, so an oversized file is never read. tooLarge
    // lets validate print a more exact message than the general BadFileSize text.
    tooLarge = size > kLargestProfileFile;
    if (tooLarge)
        return ProfileFileCheck::BadFileSize;
    // Reads at most the main block; for a shorter file the buffer shrinks to the bytes actually
    // read, and checkProfileBytes judges those bytes.
    std::vector<std::uint8_t> head(model::kMainBlockSize);
    in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
    head.resize(std::size_t(in.gcount()));
    return storage::checkProfileBytes(head);
}

// Validates the file, telling the user why it is refused.
ProfileFileCheck validate(const std::filesystem::path& path)
{
    // Starts false because checkHead returns Absent or CannotOpen before it sets the flag.
    bool tooLarge = false;
    const ProfileFileCheck check = checkHead(path, tooLarge);
    if (tooLarge)
        printFileError(path, "not a profile file (larger than " + std::to_string(kLargestProfileFile) +
                                 " bytes, the largest a profile can be)");
    else if (check != ProfileFileCheck::Valid)
        printFileError(path, checkText(check));
    return check;
}

// An empty slot shows as "(no text)"; otherwise the text is quoted as a JSON string, so quotes and
// control characters stay readable.
std::string slotText(const ProfileImage& image, int profile, int index)
{
    const model::StringSlot* slot = image.slotAt(profile, index);
    return slot->isEmpty() ? "(no text)" : jsonQuoted(model::toUtf8(slot->text()));
}

// Searches the macro list for the record's id and takes the first match. An id that no macro
// carries is shown as "(missing)", e.g. "play macro 7 (missing)".
std::string macroLabel(const ProfileImage& image, std::uint32_t id)
{
    std::string label = "play macro " + std::to_string(id);
    for (const model::MacroRecord& m : image.macros()) {
        if (m.macroId == id)
            return label + " " + jsonQuoted(model::toUtf8(m.name()));
    }
    return label + " (missing)";
}

// Describes one record by its kind. Media and Function values index tables, and a value past the
// end of its table is printed as a number marked undefined.
std::string assignmentText(const ProfileImage& image, int profile, int index)
{
    const KeyAssignment& r = *image.recordAt(profile, index);
    switch (r.kind) {
    case AssignmentKind::Default:
        return "default";
    case AssignmentKind::Disabled:
        return "disabled";
    case AssignmentKind::Key:
        return "sends " + keyName(model::KeyId(r.value));
    case AssignmentKind::LaunchProgram:
        return "launches " + slotText(image, profile, index);
    case AssignmentKind::PlayMacro:
        return macroLabel(image, r.value);
    case AssignmentKind::StopMacro:
        return "stop macro";
    case AssignmentKind::TextBlock:
        return "types " + slotText(image, profile, index);
    // Undefined values (the keyboard gets the key's default) keep their number.
    case AssignmentKind::Media:
        return r.value < model::MediaCount
                   ? "media " + model::keyText(model::mediaKeyId(r.value), englishTexts())
                   : "media command " + std::to_string(r.value) + " (undefined)";
    case AssignmentKind::Function:
        return r.value < keys::kFunctionTextKeys.size()
                   ? "function " + englishTexts()(keys::kFunctionTextKeys[r.value])
                   : "function " + std::to_string(r.value) + " (undefined)";
    }
    // Reached for a kind outside the enumerators; both raw numbers are shown so the record can
    // still be identified.
    return "unknown kind " + std::to_string(unsigned(r.kind)) + ", value " + std::to_string(r.value);
}

// Records worth a line for people; G-key codes alone are bookkeeping.
bool isAssigned(const KeyAssignment& r)
{
    // A record with kind Default and value 0 but a nonzero gkeyCode is left out of the text
    // listing, yet isSet still lists it in JSON.
    return r.kind != AssignmentKind::Default || r.value != 0;
}

// Records listed by --json: any of kind, gkeyCode and value set.
bool isSet(const KeyAssignment& r)
{
    return r.kind != AssignmentKind::Default || r.gkeyCode != 0 || r.value != 0;
}

void printText(const std::filesystem::path& path, const ProfileImage& image)
{
    const model::ImageHeader& h = image.mainBlock()->header;
    std::printf("%s: profile file format %u.%u, %s, %s, %s, %s, flag %u, checksum 0x%02X\n",
                path.string().c_str(), h.formatMajor, h.formatMinor, counted(h.totalSize, "byte").c_str(),
                counted(h.recordCount, "record").c_str(), counted(h.macroCount, "macro").c_str(),
                counted(h.stringBytes, "string byte").c_str(), h.headerFlag, h.headerSum);
    // Profiles are numbered from 1 for the user, with the area index shown beside them; the last
    // area is marked as not used.
    for (int p = 0; p < model::kProfileAreaCount; ++p) {
        std::printf("\nProfile %d (area %d)%s:\n", p + 1, p,
                    p == model::kProfileAreaCount - 1 ? ", not used" : "");
        int shown = 0;
        for (int i = 0; i < model::kRecordsPerArea; ++i) {
            if (!isAssigned(*image.recordAt(p, i)))
                continue;
            std::printf("  %-12s %s\n", recordName(i).c_str(), assignmentText(image, p, i).c_str());
            ++shown;
        }
        // A profile with no assigned record gets one line saying so rather than an empty section.
        if (shown == 0)
            std::printf("  every key does its default\n");
    }
    std::printf("\nMacros: %u\n", image.macroCount());
    for (const model::MacroRecord& m : image.macros()) {
        std::printf("  %u %s: repeat %u, %s%s\n", m.macroId, jsonQuoted(model::toUtf8(m.name())).c_str(),
                    m.repeatCount, counted(m.usedEvents().size(), "event").c_str(),
                    m.isNew ? ", not applied yet" : "");
        // Each event prints its key, its direction and the wait that follows it.
        for (const model::MacroEvent& e : m.usedEvents())
            std::printf("    %s %-4s then wait %u ms\n", keyName(e.key).c_str(),
                        e.direction == model::KeyDirection::Down ? "down" : "up", unsigned(e.delayMs));
    }
}

// Writes the header fields as stored, then the records that isSet accepts and then the macros;
// kinds and directions are written as their numbers.
void printJson(const ProfileImage& image)
{
    const model::ImageHeader& h = image.mainBlock()->header;
    Json json;
    json["header"] = {
        {"magic", h.magic},
        {"headerSize", h.headerSize},
        {"formatMajor", h.formatMajor},
        {"formatMinor", h.formatMinor},
        {"totalSize", h.totalSize},
        {"recordCount", h.recordCount},
        {"macroCount", h.macroCount},
        {"stringBytes", h.stringBytes},
        {"headerFlag", h.headerFlag},
        {"headerSum", h.headerSum},
    };

    Json profiles = Json::array();
    for (int p = 0; p < model::kProfileAreaCount; ++p) {
        Json records = Json::array();
        for (int i = 0; i < model::kRecordsPerArea; ++i) {
            const KeyAssignment& r = *image.recordAt(p, i);
            if (!isSet(r))
                continue;
            Json record = {
                {"index", i},
                {"kind", std::uint16_t(r.kind)},
                {"gkeyCode", r.gkeyCode},
                {"value", r.value},
            };
            if (model::carriesText(r.kind)) {
                const model::StringSlot& slot = *image.slotAt(p, i);
                // Only kinds that carry text get a "text" member, which is null for an empty slot.
                record["text"] = slot.isEmpty() ? Json() : Json(model::toUtf8(slot.text()));
            }
            records.push_back(std::move(record));
        }
        profiles.push_back({{"profile", p}, {"records", std::move(records)}});
    }
    json["profiles"] = std::move(profiles);

    Json macros = Json::array();
    for (const model::MacroRecord& m : image.macros()) {
        Json events = Json::array();
        for (const model::MacroEvent& e : m.usedEvents())
            events.push_back(
                {{"delayMs", e.delayMs}, {"key", e.key}, {"direction", std::uint16_t(e.direction)}});
        macros.push_back({
            {"macroId", m.macroId},
            {"name", model::toUtf8(m.name())},
            {"repeatCount", m.repeatCount},
            {"isNew", m.isNew},
            {"events", std::move(events)},
        });
    }
    json["macros"] = std::move(macros);
    std::fputs(indentedJson(json).c_str(), stdout);
}

} // namespace

namespace {

// The English language file beside the tool (build tree) or in its
// installed data folder; empty without it.
const presentation::CIniFile& englishLanguageFile()
{
    // Built on first use by the lambda; C++ runs a function-local static's initialiser once, and
    // every later call returns the same object.
    static const presentation::CIniFile file = [] {
        presentation::CIniFile ini;
        std::error_code error;
        // If /proc/self/exe cannot be resolved, error is set, no load is tried, and the file stays
        // empty.
        const auto folder = std::filesystem::canonical("/proc/self/exe", error).parent_path();
        // The file beside the executable is tried first; only if it fails to load is the installed
        // share folder one level up tried.
        if (!error && !ini.load(folder / "Lang0409.ini"))
            ini.load(folder / ".." / "share" / "tesmarin" / "Lang0409.ini");
        return ini;
    }();
    return file;
}

} // namespace

// Without the language file a key shows as its code.
const model::TextLookup& englishTexts()
{
    // An empty default is returned for an unknown key, so callers can tell that no name was found.
    static const model::TextLookup lookup = [](std::string_view key) {
        return englishLanguageFile().value("TEXT", key, {}, 259);
    };
    return lookup;
}

std::string englishModeName(int mode)
{
    return englishLanguageFile().value("MODE", std::to_string(mode), {}, 259);
}

// Falls back to the hex code when the lookup gives nothing or "#Error", e.g. an unnamed key 0x0041
// prints "key 0x0041".
std::string keyName(model::KeyId key)
{
    std::string name = model::keyText(key, englishTexts());
    if (!name.empty() && name != "#Error")
        return name;
    char text[16];
    std::snprintf(text, sizeof text, "key 0x%04X", unsigned(key));
    return text;
}

// Rows below 256 are keys; the rows up to bank B's first record are bank A G-keys, then come the
// bank B G-keys, and anything after is shown as "record N". Example: kGKeyBankBFirstRecord + 2
// gives "G3 bank B".
std::string recordName(int index)
{
    char text[32];
    if (index < kKeyRows)
        return keyName(model::keyIdOf(std::size_t(index)));
    if (index < model::kGKeyBankBFirstRecord)
        std::snprintf(text, sizeof text, "G%d bank A", index - model::kGKeyBankAFirstRecord + 1);
    else if (index < model::kGKeyBankBFirstRecord + model::kGKeyCount)
        std::snprintf(text, sizeof text, "G%d bank B", index - model::kGKeyBankBFirstRecord + 1);
    else
        std::snprintf(text, sizeof text, "record %d", index);
    return text;
}

// Adds an "s" except for one, so 1 gives "1 macro" but 0 gives "0 macros".
std::string counted(std::size_t count, std::string_view noun)
{
    return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

ProfileFileCheck validateProfileArgument(const std::filesystem::path& path)
{
    return validate(path);
}

int exitCodeOfCheck(ProfileFileCheck check)
{
    return exitCodeOf(check);
}

// Runs the header check first so only files that pass it are read in full, and returns an exit
// code ready for a command to pass on.
int loadProfileArgument(const std::filesystem::path& path, ProfileImage& image)
{
    const ProfileFileCheck check = validate(path);
    if (check != ProfileFileCheck::Valid)
        return exitCodeOf(check);
    // A result other than 1 from the loader, or an image without a main block, counts as
    // unreadable.
    if (storage::loadProfileFile(path, image) != 1 || !image.hasMainBlock()) {
        printFileError(path, "cannot be read");
        return ExitFailure;
    }
    return ExitOk;
}

// Returns true, after printing, only for a path that exists but is not a regular file; a missing
// path is left to the reader's own message.
bool refuseIrregularInput(const std::filesystem::path& path)
{
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status) || std::filesystem::is_regular_file(status))
        return false; // the reader says what is wrong with a missing file
    printFileError(path, "cannot be opened: not a regular file");
    return true;
}

bool refuseSameFile(const std::filesystem::path& input, const std::filesystem::path& output,
                    std::string_view inputRole)
{
    std::error_code error;
    // equivalent fails when either path does not exist yet; in that case the final targets of the
    // two paths are resolved and compared instead.
    bool same = std::filesystem::equivalent(input, output, error);
    if (error) { // one of them does not exist yet
        error.clear();
        const auto in = std::filesystem::weakly_canonical(model::finalTargetOf(input, error), error);
        const auto out = std::filesystem::weakly_canonical(model::finalTargetOf(output, error), error);
        // Any error while resolving leaves same false, so the write is not refused on an uncertain
        // comparison.
        same = !error && in == out;
    }
    if (same)
        printFileError(output, "is " + std::string(inputRole) + " (" + input.string() +
                                   "); give another file to write");
    return same;
}

void printFileError(const std::filesystem::path& path, std::string_view what)
{
    // The precision form is needed because a string_view need not end in a null character.
    std::fprintf(stderr, "tesmarinctl: %s: %.*s\n", path.string().c_str(), int(what.size()), what.data());
}

int runNewCommand(const GlobalOptions&, const CommandArguments& arguments)
{
    const std::filesystem::path& file = arguments.file;
    std::error_code error;
    // Success is a return of 1; otherwise the error code's message is shown after the file name.
    if (storage::createDefaultProfileFile(file, error) != 1) {
        printFileError(file, "cannot be written: " + error.message());
        return ExitFailure;
    }
    return ExitOk;
}

int runValidateCommand(const GlobalOptions&, const CommandArguments& arguments)
{
    // validate has already printed any reason, so only the exit code is left to return.
    return exitCodeOf(validate(arguments.file));
}

int runInfoCommand(const GlobalOptions& options, const CommandArguments& arguments)
{
    const std::filesystem::path& file = arguments.file;
    ProfileImage image;
    // A failed load's exit code is returned unchanged, so validation and read failures keep their
    // own codes.
    if (const int loaded = loadProfileArgument(file, image); loaded != ExitOk)
        return loaded;
    if (options.json)
        printJson(image);
    else
        printText(file, image);
    return ExitOk;
}

} // namespace tesmarin::cli
