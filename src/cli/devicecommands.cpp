/*
 * Runs the device commands status, switch, backup, restore, light and mask. Each first asks
 * programKeyboard whether the running program serves the keyboard the options name; if it does,
 * the command goes through that BusKeyboard and prints what the program answers. Otherwise it
 * opens its own KeyboardLink, through openLink or openKeyboard, and attachKeyboard reads the
 * default key map and macro capacity as the program would. Then the command does its work on the
 * link's command set, and finish turns an unsaved emulated state file into a failure. Output is
 * one JSON object or plain text, as the global options ask.
 */
#include "devicecommands.h"

#include "buskeyboard.h"
#include "filecommands.h"
#include "jsonoutput.h"

#include "device/keyboardlink.h"
#include "device/keymapcodec.h"
#include "device/lightingrecord.h"
#include "lighting/keyboardlighting.h"
#include "lighting/lightingcommands.h"
#include "lighting/lightingrules.h"
#include "model/atomicfile.h"
#include "model/filelock.h"
#include "model/keybuttons.h"
#include "model/profileimages.h"
#include "platform/instanceprobe.h"
#include "storage/autobackup.h"
#include "storage/keyboardbackup.h"
#include "storage/profilefile.h"
#include "storage/profilesync.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace tesmarin::cli {

namespace {

using device::CommandOk;
using device::CommandStatus;
using device::KeyboardLink;

// "process 4711 (tesmarin), process 4712 (tesmarin)"
std::string describeProcesses(const std::vector<long>& pids)
{
    // Joins the descriptions with ", "; an empty list gives an empty string.
    std::string text;
    for (long pid : pids)
        text += (text.empty() ? "" : ", ") + model::describeProcess(pid);
    return text;
}

// Refuses when another process uses the same keyboard, then binds the HID
// library. ExitOk when the link is open. A real keyboard is the program's
// while it runs for this user (it holds its instance lock): the commands go
// through its session interface, and only a program that cannot be reached
// there refuses. The emulated keyboard's state file is refused by the library
// while another process uses it.
int openLink(const GlobalOptions& options, KeyboardLink& link)
{
    // Only the real keyboard is checked against the program's instance lock; the emulated one
    // relies on the library refusing a state file in use.
    if (options.device.library == device::HidLibraryKind::Real) {
        if (const platform::InstanceProbe probe = platform::probeInstance(); probe.running) {
            // With no holder pids the message names none; otherwise their descriptions go in
            // parentheses after "running".
            const std::string holders =
                probe.holders.empty() ? "" : " (" + describeProcesses(probe.holders) + ")";
            printError(
                "the Tesmarin program is running" + holders +
                " and talks to the keyboard, and it cannot be reached on the session bus; close it first");
            return ExitUnavailable;
        }
    }
    // Binding the library and opening the keyboard can fail separately from the instance check;
    // both map to ExitUnavailable.
    const device::BindOutcome outcome = link.open(options.device);
    if (!outcome.ok) {
        printError(outcome.message);
        return ExitUnavailable;
    }
    return ExitOk;
}

std::string describe(CommandStatus status)
{
    return lighting::describeStatus(status);
}

// A settings block whose active profile is impossible (an erased block reads
// all 0xFF) says nothing that can be trusted, its macro capacity included.
// Empty for a sound block.
std::string settingsFault(const device::SettingsBlock& settings)
{
    // A valid active profile, 0 to 2, makes the block sound. Otherwise the raw byte at the
    // active-profile offset is printed as a number.
    if (device::activeProfileOf(settings) >= 0)
        return {};
    return "the keyboard's settings are impossible: the active profile is " +
           std::to_string(settings[device::kActiveProfileOffset]) +
           " (a profile is 0, 1 or 2), so its macro capacity is unknown";
}

// What the program does when the keyboard arrives: its own default key map
// and settings (the macro capacity), so that encoding uses the keyboard's map
// and capacity. Failures leave the built-in map and no capacity.
void attachKeyboard(KeyboardLink& link, device::DefaultKeyMap& defaults)
{
    // Zeroed first, so a failed read leaves nothing half-filled for replace; replace is called
    // only on success.
    device::KeyMap map{};
    if (link.commands().readDefaultKeyMap(map) == CommandOk)
        defaults.replace(map);
    else
        printError("cannot read the keyboard's default key map; using the built-in one");
    device::SettingsBlock settings{};
    // A failed settings read is silent here and leaves the capacity unset; status reads the
    // settings again and reports that failure itself.
    if (link.commands().readSettings(settings) != CommandOk)
        return;
    if (const std::string fault = settingsFault(settings); !fault.empty()) {
        printError(fault);
        return; // the capacity stays unknown: a download reads no more than any keyboard holds
    }
    // Reached only for sound settings, so the capacity taken from an impossible block is never set
    // on the command set.
    link.commands().setMacroCapacity(device::CommandSet::macroCapacityOf(settings));
}

// Opens the link, checks that a keyboard is there and reads it as on arrival.
int openKeyboard(const GlobalOptions& options, KeyboardLink& link, device::DefaultKeyMap& defaults)
{
    if (const int opened = openLink(options, link); opened != ExitOk)
        return opened;
    // The link opened, but no keyboard is attached; attachKeyboard is skipped and the command
    // fails with ExitFailure.
    if (link.connection().deviceCount() == 0) {
        printError("no keyboard");
        return ExitFailure;
    }
    attachKeyboard(link, defaults);
    return ExitOk;
}

// The flows' window on the command line: messages in English on stderr,
// no questions, no dialogs.
class CliSyncView final : public storage::SyncView
{
public:
    // Messages go to stderr in English, since the command line has no window to show them.
    void showMessage(std::string_view key) override { printError(englishText(key)); }
    std::string text(std::string_view key) override { return englishText(key); }
    void showFormatError(const std::filesystem::path& path, storage::ProfileFileCheck) override
    {
        printError(path.string() + ": not a valid profile file");
    }
    // Holds the changed flag the flows set, so they can read back their own change within one
    // command.
    bool isChanged() const override { return m_changed; }
    void setChanged(bool changed) override { m_changed = changed; }
    bool isProfileManagerChanged() const override { return false; }
    void clearProfileManagerChanged() override {}
    void selectProfileManagerRow(int) override {}
    void redrawKeyButtons() override {}
    void refreshProfileName() override {}
    // Every question is answered No, and both file dialogs return nothing, so a flow that would
    // ask the user takes its negative path.
    storage::Answer askYesNo(std::string_view) override { return storage::Answer::No; }
    std::optional<std::filesystem::path> openFileDialog(std::string_view, std::string_view) override
    {
        return {};
    }
    std::optional<std::filesystem::path> saveFileDialog(std::string_view, std::string_view) override
    {
        return {};
    }
    // The restore command says where itself, in its own output.
    void showRestoreKept(const std::filesystem::path&) override {}
    void showWriteFailure(const std::filesystem::path& path, const std::error_code& error,
                          storage::WrittenFile file) override
    {
        // Only a failed write of the working copy adds the note that program-only data is lost;
        // other files get just the error.
        printError(path.string() + ": could not be written: " + error.message() +
                   (file == storage::WrittenFile::WorkingCopy
                        ? " (the keyboard has the profiles; what only the program keeps for it, G keys, "
                          "programs and text blocks, is lost when the keyboard is next read)"
                        : ""));
    }
    void showBusy() override {}
    void hideBusy() override {}
    bool isKeyEditorOpen() const override { return false; }

private:
    // The English text, or the key itself when the language file lacks it.
    static std::string englishText(std::string_view key)
    {
        // englishTexts() yields a lookup; an empty result falls back to the key, so no message is
        // ever blank.
        std::string text = englishTexts()(key);
        return text.empty() ? std::string(key) : text;
    }

    bool m_changed = false;
};

// Keys that play a macro the keyboard does not hold play nothing: a restore
// cut off between the macros and the key maps leaves a keyboard so.
void warnOfMissingMacros(const std::filesystem::path& file)
{
    model::ProfileImage image;
    // Only a fully loaded file (result 1) is checked; any other load result warns of nothing.
    if (storage::loadProfileFile(file, image) != 1)
        return;
    // Profiles are printed 1-based: a missing macro in profile 0 is reported under profile 1.
    for (const storage::MissingMacro& m : storage::missingMacros(image))
        printError("warning: profile " + std::to_string(m.profile + 1) + ", " + recordName(m.record) +
                   " plays macro " + std::to_string(m.macroId) + ", which the keyboard does not hold");
}

// The end of a command that wrote to the keyboard: the emulated keyboard's
// state file must hold what was written, or the command failed.
int finish(const KeyboardLink& link, int result)
{
    // A save error wins over any result, an ExitOk included, so a write that reached the keyboard
    // but not the state file still fails.
    if (const std::string error = link.emulatedSaveError(); !error.empty()) {
        printError("the emulated keyboard's memory was not saved: " + error);
        return ExitFailure;
    }
    return result;
}

} // namespace

namespace {

// What status shows; -1 and `trusted` false where the keyboard's values are its fault.
struct StatusShown
{
    // Zero keyboards makes printStatus print only the count and fail.
    int keyboards = 0;
    int activeProfile = -1;
    bool trusted = false;
    std::size_t capacity = 0;
    // Zero entries of the settings' mode list are left out; the order is the keyboard's.
    std::vector<int> listed; // the mode list's ids, as the keyboard lists them
};

int printStatus(const GlobalOptions& options, const StatusShown& shown)
{
    // With no keyboard, only the count is printed and the exit code is ExitFailure, both in JSON
    // and in text.
    if (shown.keyboards == 0) {
        if (options.json)
            std::fputs(oneLineJson({{"keyboards", 0}}).c_str(), stdout);
        else
            std::printf("keyboards: 0\n");
        return ExitFailure;
    }
    std::vector<int> modes;
    std::vector<int> unknownModes;
    // Modes isKnownMode rejects go to a separate list, so the main list holds only known ids while
    // the others stay visible.
    for (int mode : shown.listed)
        (device::isKnownMode(mode) ? modes : unknownModes).push_back(mode);
    const auto join = [](const std::vector<int>& ids, const char* separator) {
        std::string list;
        for (int id : ids)
            list += (list.empty() ? "" : separator) + std::to_string(id);
        return list;
    };
    const int activeProfile = shown.activeProfile;
    if (options.json) {
        // The keyboard's profile 0 shows as 1; -1 becomes null, as does an untrusted capacity.
        Json status = {{"keyboards", shown.keyboards},
                       {"activeProfile", activeProfile < 0 ? Json(nullptr) : Json(activeProfile + 1)},
                       {"macroCapacity", shown.trusted ? Json(shown.capacity) : Json(nullptr)},
                       {"modes", modes}};
        if (!unknownModes.empty())
            status["unknownModes"] = unknownModes;
        std::fputs(oneLineJson(status).c_str(), stdout);
    } else {
        // The text output says "unknown" for the same cases JSON shows as null.
        const std::string profile = activeProfile < 0 ? "unknown" : std::to_string(activeProfile + 1);
        const std::string bytes = shown.trusted ? std::to_string(shown.capacity) + " bytes" : "unknown";
        std::printf("keyboards: %d\nactive profile: %s\nmacro capacity: %s\nmodes: %s\n", shown.keyboards,
                    profile.c_str(), bytes.c_str(), join(modes, " ").c_str());
        if (!unknownModes.empty())
            std::printf("unknown modes: %s\n", join(unknownModes, " ").c_str());
    }
    return ExitOk;
}

// The running program's keyboard when it is the one the options name (the
// command goes through it), else null: the command talks to the keyboard
// itself. `refused` is set when neither can be: the program runs without a
// keyboard, so a real one is not there.
std::unique_ptr<BusKeyboard> programKeyboard(const GlobalOptions& options, bool& absent)
{
    BusKeyboard::Presence presence = BusKeyboard::Presence::NotRunning;
    std::unique_ptr<BusKeyboard> keyboard = BusKeyboard::find(options.device, presence);
    // Set only when the program runs without a keyboard and the options name the real one; with
    // the emulated library the command opens its own link instead.
    absent = presence == BusKeyboard::Presence::NoKeyboard &&
             options.device.library == device::HidLibraryKind::Real;
    // Any presence other than SameKeyboard drops the found keyboard, so the caller talks to the
    // device itself.
    return presence == BusKeyboard::Presence::SameKeyboard ? std::move(keyboard) : nullptr;
}

// A command's failure through the program: its message, and the exit code.
int busFailure(const BusResult& result, const std::string& prefix = {})
{
    // The prefix lets a command name what failed before the program's own message.
    printError(prefix + result.message);
    return result.exitCode();
}

int noKeyboard()
{
    printError("no keyboard");
    return ExitFailure;
}

} // namespace

int runStatus(const GlobalOptions& options, const CommandArguments&)
{
    bool absent = false;
    // When the program runs with no keyboard, or its status read fails, an empty StatusShown
    // prints "keyboards: 0" and fails.
    if (const auto bus = programKeyboard(options, absent); bus || absent) {
        const auto status = bus ? bus->status() : std::nullopt;
        if (!status)
            return printStatus(options, {});
        // Through the program one keyboard is shown. The capacity counts as trusted only when the
        // program knows the active profile (it is not -1).
        return printStatus(options, {1, status->activeProfile, status->activeProfile >= 0,
                                     status->macroCapacity, status->modes});
    }
    KeyboardLink link;
    // openLink, not openKeyboard, is used here: zero keyboards is printed as a status rather than
    // as an error message.
    if (const int opened = openLink(options, link); opened != ExitOk)
        return opened;
    StatusShown shown;
    shown.keyboards = link.connection().deviceCount();
    if (shown.keyboards == 0)
        return printStatus(options, shown);
    device::DefaultKeyMap defaults;
    // attachKeyboard prints its own warnings; the settings are read again here, so a failed read
    // can be reported.
    attachKeyboard(link, defaults);
    device::SettingsBlock settings{};
    const CommandStatus status = link.commands().readSettings(settings);
    if (status != CommandOk) {
        printError("cannot read the keyboard's settings: " + describe(status));
        return ExitFailure;
    }
    // The keyboard's values are reported as unknown where they are its fault.
    shown.activeProfile = device::activeProfileOf(settings);
    // An impossible active profile marks the capacity untrusted; the capacity is computed anyway
    // but printed as unknown.
    shown.trusted = settingsFault(settings).empty();
    shown.capacity = device::CommandSet::macroCapacityOf(settings);
    // Zero bytes in the mode list are skipped: bytes 1, 3, 0, 7 list modes 1, 3 and 7.
    for (std::size_t i = 0; i < device::kModeListSize; ++i)
        if (const int mode = settings[device::kModeListOffset + i])
            shown.listed.push_back(mode);
    return printStatus(options, shown);
}

namespace {

int printSwitched(const GlobalOptions& options, int profile)
{
    if (options.json)
        std::fputs(oneLineJson({{"activeProfile", profile}}).c_str(), stdout);
    else
        std::printf("active profile: %d\n", profile);
    return ExitOk;
}

} // namespace

int runSwitch(const GlobalOptions& options, const CommandArguments& arguments)
{
    // The keyboard numbers profiles 0-2, so switch 2 sends 1 both through the program and on the
    // link.
    const int profile = arguments.profile; // 1-3, as the user numbers them
    const std::string failure = "cannot switch to profile " + std::to_string(profile) + ": ";
    bool absent = false;
    if (const auto bus = programKeyboard(options, absent); bus || absent) {
        if (!bus)
            return noKeyboard();
        // A program's refusal keeps the program's error kind: an invalid argument exits with
        // ExitUsage, anything else with ExitFailure.
        if (const BusResult switched = bus->switchProfile(profile - 1); !switched.ok())
            return busFailure(switched, failure);
        return printSwitched(options, profile);
    }
    KeyboardLink link;
    device::DefaultKeyMap defaults;
    if (const int opened = openKeyboard(options, link, defaults); opened != ExitOk)
        return opened;
    const CommandStatus status = link.commands().setActiveProfile(profile - 1);
    if (status != CommandOk) {
        printError(failure + describe(status));
        // finish still runs after a failed switch, so an unsaved state file is reported as well.
        return finish(link, ExitFailure);
    }
    // The new profile is printed only after the emulated state file is known to be saved.
    if (const int saved = finish(link, ExitOk); saved != ExitOk)
        return saved;
    return printSwitched(options, profile);
}

int runBackup(const GlobalOptions& options, const CommandArguments& arguments)
{
    const std::filesystem::path& file = arguments.file;
    // With the emulated library, a backup file that refuseSameFile rejects as the keyboard's own
    // state file ends the command as a usage error before anything is read.
    if (options.device.library == device::HidLibraryKind::Emulated && !options.device.stateFile.empty() &&
        refuseSameFile(options.device.stateFile, file, "the emulated keyboard's state file"))
        return ExitUsage;
    // Both paths end here: the written file is read back for macros the keyboard lacks, then the
    // file and macro count are printed.
    const auto saved = [&options, &file](std::size_t macros) {
        warnOfMissingMacros(file);
        if (options.json)
            std::fputs(oneLineJson({{"file", file.string()}, {"macros", macros}}).c_str(), stdout);
        else
            std::printf("saved %s: 3 profiles, %s\n", file.string().c_str(),
                        counted(macros, "macro").c_str());
        return ExitOk;
    };
    bool absent = false;
    if (const auto bus = programKeyboard(options, absent); bus || absent) {
        if (!bus)
            return noKeyboard();
        std::size_t macros = 0;
        if (const BusResult done = bus->backup(file, macros); !done.ok())
            return busFailure(done);
        return saved(macros);
    }
    KeyboardLink link;
    device::DefaultKeyMap defaults;
    if (const int opened = openKeyboard(options, link, defaults); opened != ExitOk)
        return opened;
    CliSyncView view;
    // What only the program keeps (G keys, texts) comes from its working copy.
    const storage::KeyboardBackup backup =
        storage::backupKeyboard({link.commands(), defaults, view}, storage::workingCopyFile(), file);
    if (!backup.done) {
        printError(backup.message);
        return ExitFailure;
    }
    return saved(backup.macros);
}

int runRestore(const GlobalOptions& options, const CommandArguments& arguments)
{
    const std::filesystem::path& file = arguments.file;
    // The file is checked before the program or keyboard is touched, so a bad file never starts a
    // restore.
    if (const storage::ProfileFileCheck check = validateProfileArgument(file);
        check != storage::ProfileFileCheck::Valid)
        return exitCodeOfCheck(check);
    const auto restored = [&options, &file](const std::filesystem::path& kept) {
        if (options.json) {
            std::fputs(oneLineJson({{"restored", file.string()},
                                    {"backup", kept.empty() ? Json(nullptr) : Json(kept.string())}})
                           .c_str(),
                       stdout);
        } else {
            std::printf("restored %s to profiles 1, 2 and 3\n", file.string().c_str());
            if (!kept.empty())
                std::printf("what the keyboard held before is kept in %s\n", kept.string().c_str());
        }
        return ExitOk;
    };
    bool absent = false;
    if (const auto bus = programKeyboard(options, absent); bus || absent) {
        if (!bus)
            return noKeyboard();
        std::filesystem::path kept;
        if (const BusResult done = bus->restore(file, kept); !done.ok())
            return busFailure(done);
        return restored(kept);
    }
    KeyboardLink link;
    device::DefaultKeyMap defaults;
    if (const int opened = openKeyboard(options, link, defaults); opened != ExitOk)
        return opened;
    CliSyncView view;
    model::ProfileImages images;
    storage::ProfileSync sync(images, link.commands(), defaults, view);
    // 1 means restored, 0 means the keyboard refused the profiles, and any other value is a file
    // that could not be read.
    const int result = sync.restoreFromPath(file);
    const storage::AutoBackup& backup = sync.lastAutoBackup();
    // Both messages only warn: a restore that then succeeds still exits with ExitOk, with no
    // backup path to print.
    if (backup.error)
        printError("what the keyboard held could not be kept before the restore: " + backup.error.message());
    else if (backup.tried && backup.path.empty())
        printError("what the keyboard held could not be read, so nothing of it was kept");
    if (result != 1) {
        printError(result == 0 ? "the keyboard did not take the profiles"
                               : file.string() + ": cannot be read");
        // Only ProfileFileCannotOpen maps to ExitCannotOpen; other failures, the keyboard's
        // refusal included, give ExitFailure.
        return finish(link, result == storage::ProfileFileCannotOpen ? ExitCannotOpen : ExitFailure);
    }
    if (const int saved = finish(link, ExitOk); saved != ExitOk)
        return saved;
    // An empty backup path prints no "kept" line, and JSON shows "backup" as null.
    return restored(backup.path);
}

// --- Lighting ----------------------------------------------------------------

namespace {

using lighting::directionName;
using lighting::hexColour;

Json lightingJson(int profile, const device::LightingRecord& record)
{
    // A mode with no English name gives null in JSON and no parenthesised name in text.
    const std::string name = englishModeName(record.mode());
    Json colours = Json::array();
    // Colours are numbered from 1, as the user gives them in K=#RRGGBB.
    for (int c = 1; c <= int(device::LightingRecord::kColourCount); ++c)
        colours.push_back(hexColour(*record.colour(c)));
    return {{"profile", profile + 1},
            {"mode", record.mode()},
            {"modeName", name.empty() ? Json(nullptr) : Json(name)},
            {"brightness", record.brightness()},
            {"speed", record.speed()},
            {"direction", directionName(record.direction())},
            {"userSlot", record.userSlot()},
            {"colours", std::move(colours)}};
}

void printLighting(const GlobalOptions& options, const std::vector<int>& profiles,
                   const device::LightingState& state)
{
    Json list = Json::array();
    // Each listed profile's parameters are wrapped in a LightingRecord, so JSON and text read the
    // same fields.
    for (int p : profiles)
        list.push_back(lightingJson(p, device::LightingRecord(state.params[std::size_t(p)])));
    if (options.json) {
        std::fputs(indentedJson({{"profiles", std::move(list)}}).c_str(), stdout);
        return;
    }
    // The text form reads back the JSON values, so both outputs carry the same numbers.
    for (const Json& l : list) {
        std::string colours;
        for (const Json& c : l["colours"])
            colours += " " + c.get<std::string>();
        const std::string name = l["modeName"].is_null() ? "" : " (" + l["modeName"].get<std::string>() + ")";
        std::printf("profile %d: mode %d%s, brightness %d, speed %d, direction %s, user slot %d, colours%s\n",
                    l["profile"].get<int>(), l["mode"].get<int>(), name.c_str(), l["brightness"].get<int>(),
                    l["speed"].get<int>(), l["direction"].get<std::string>().c_str(),
                    l["userSlot"].get<int>(), colours.c_str());
    }
}

// The fields the options ask to write, checked without the keyboard; a
// usage error names the first bad value.
std::optional<lighting::LightingFields> lightingFields(const LightingArguments& a, std::string& error)
{
    lighting::LightingFields fields;
    // -1 means not given; 0 is a real value and is written.
    const auto given = [](int value) { return value >= 0 ? std::optional<int>(value) : std::nullopt; };
    fields.mode = given(a.mode);
    fields.brightness = given(a.brightness);
    fields.speed = given(a.speed);
    fields.userSlot = given(a.userSlot);
    if (!a.direction.empty())
        fields.direction = a.direction == "first" ? lighting::kFirstDirection : lighting::kSecondDirection;
    for (const std::string& text : a.colours) {
        // Needs a digit 1-5, then '=', then at least one character for parseHexColour: "3=#FF0000"
        // sets colour 3, while "6=#FF0000" and "3=" are rejected.
        const auto colour = text.size() > 2 && text[1] == '=' && text[0] >= '1' && text[0] <= '5'
                                ? lighting::parseHexColour(std::string_view(text).substr(2))
                                : std::nullopt;
        if (!colour) {
            error = "bad colour '" + text + "' (expected K=#RRGGBB with K 1-5)";
            return std::nullopt;
        }
        fields.colours.emplace_back(text[0] - '0', *colour);
    }
    // Reading needs no profile, since all three are shown; any field to write needs one.
    if (!fields.empty() && a.profile < 0) {
        error = "light needs --profile N to write";
        return std::nullopt;
    }
    return fields;
}

} // namespace

int runLight(const GlobalOptions& options, const CommandArguments& arguments)
{
    const LightingArguments& a = arguments.lighting;
    std::string error;
    const auto fields = lightingFields(a, error);
    // Profiles as the user numbers them (1-3); the keyboard's are 0-2.
    const int profile = std::max(a.profile - 1, 0);
    // A null fields value short-circuits, keeping lightingFields' error; otherwise fieldWrites may
    // set its own error.
    const auto writes = fields ? lighting::fieldWrites(profile, *fields, error) : std::nullopt;
    if (!writes) {
        printError(error);
        return ExitUsage;
    }
    // A given profile shows only that one; otherwise all three are read and shown.
    const std::vector<int> shown = a.profile > 0 ? std::vector<int>{profile} : std::vector<int>{0, 1, 2};
    bool absent = false;
    if (const auto bus = programKeyboard(options, absent); bus || absent) {
        if (!bus)
            return noKeyboard();
        device::LightingState state;
        for (int p : shown)
            if (const BusResult done = bus->lighting(p, *fields, state.params[std::size_t(p)]); !done.ok())
                return busFailure(done);
        printLighting(options, shown, state);
        return ExitOk;
    }
    KeyboardLink link;
    device::DefaultKeyMap defaults;
    if (const int opened = openKeyboard(options, link, defaults); opened != ExitOk)
        return opened;
    device::LightingState state;
    const lighting::ChangeOutcome outcome =
        lighting::changeLighting(link.commands(), profile, *writes, state);
    if (outcome.result != lighting::ChangeOutcome::Result::Done) {
        printError(outcome.message);
        // The state file is checked only when something was written; a failed read leaves nothing
        // to save.
        if (!writes->empty())
            finish(link, ExitFailure);
        // A write the lighting rules refuse is a usage error; anything else that fails is
        // ExitFailure.
        return outcome.result == lighting::ChangeOutcome::Result::Refused ? ExitUsage : ExitFailure;
    }
    if (!writes->empty())
        if (const int saved = finish(link, ExitOk); saved != ExitOk)
            return saved;
    printLighting(options, shown, state);
    return ExitOk;
}

int runMask(const GlobalOptions& options, const CommandArguments& arguments)
{
    const LightingArguments& a = arguments.lighting;
    const lighting::KeyNamer namer = [](model::KeyId key) { return keyName(key); };
    // Every name is checked before the keyboard is asked.
    lighting::MaskEdit edit;
    // --all takes precedence over --none; with neither, the mask's current keys are kept.
    edit.fill = a.all ? lighting::MaskEdit::Fill::All
                      : (a.none ? lighting::MaskEdit::Fill::None : lighting::MaskEdit::Fill::Keep);
    // Light changes are queued before darken ones, in the order the names were given.
    for (const auto& [names, lit] : {std::pair{&a.light, true}, std::pair{&a.darken, false}})
        for (const std::string& name : *names) {
            // One name may stand for several LEDs; a name with none is a usage error before the
            // program or keyboard is reached.
            const auto leds = lighting::ledsOfKeyName(name, namer);
            if (leds.empty()) {
                printError("'" + name +
                           "' is no key (use the English key names, e.g. A, Space, Left Shift, Fn)");
                return ExitUsage;
            }
            for (model::LedIndex led : leds)
                edit.changes.emplace_back(led, lit);
        }
    const auto print = [&options, &a](const std::vector<std::string>& lit) {
        if (options.json) {
            // The profile is printed as the user gave it (1-3), not as the keyboard's 0-2.
            std::fputs(oneLineJson({{"profile", a.profile}, {"slot", a.slot}, {"lit", lit}}).c_str(), stdout);
            return ExitOk;
        }
        std::string list;
        for (const std::string& name : lit)
            list += (list.empty() ? "" : ", ") + name;
        std::printf("profile %d slot %d lit: %s\n", a.profile, a.slot, list.empty() ? "none" : list.c_str());
        return ExitOk;
    };
    bool absent = false;
    if (const auto bus = programKeyboard(options, absent); bus || absent) {
        if (!bus)
            return noKeyboard();
        std::vector<std::string> lit;
        // The program gets the key names themselves, not the LED changes built above, and returns
        // the lit keys' names.
        if (const BusResult done = bus->editKeyMask(a.profile - 1, a.slot, edit.fill, a.light, a.darken, lit);
            !done.ok())
            return busFailure(done);
        return print(lit);
    }
    KeyboardLink link;
    device::DefaultKeyMap defaults;
    if (const int opened = openKeyboard(options, link, defaults); opened != ExitOk)
        return opened;
    device::KeyMask mask{};
    // mask receives the key mask as changed, and the lit key names are taken from it.
    const lighting::ChangeOutcome outcome =
        lighting::changeKeyMask(link.commands(), a.profile - 1, a.slot, edit, mask);
    if (outcome.result != lighting::ChangeOutcome::Result::Done) {
        printError(outcome.message);
        return ExitFailure;
    }
    // The lit keys are printed only after the emulated state file is known to be saved.
    if (const int saved = finish(link, ExitOk); saved != ExitOk)
        return saved;
    return print(lighting::litKeyNames(mask, namer));
}

} // namespace tesmarin::cli
