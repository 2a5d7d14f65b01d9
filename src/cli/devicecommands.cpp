#include "devicecommands.h"

#include "filecommands.h"
#include "jsonoutput.h"

#include "device/keyboardlink.h"
#include "device/keymapcodec.h"
#include "model/atomicfile.h"
#include "model/filelock.h"
#include "model/profileimages.h"
#include "platform/instanceprobe.h"
#include "storage/profilesync.h"

#include <cstdio>
#include <string>
#include <vector>

namespace tesmarin::cli {

namespace {

using device::CommandOk;
using device::CommandStatus;
using device::KeyboardLink;

void printError(const std::string& message)
{
    std::fprintf(stderr, "tesmarinctl: %s\n", message.c_str());
}

// "process 4711 (tesmarin), process 4712 (tesmarin)"
std::string describeProcesses(const std::vector<long>& pids)
{
    std::string text;
    for (long pid : pids)
        text += (text.empty() ? "" : ", ") + model::describeProcess(pid);
    return text;
}

// Refuses when another process uses the same keyboard, then binds the HID
// library. ExitOk when the link is open. A real keyboard is the program's
// while it runs for this user (it holds its instance lock); the emulated
// keyboard's state file is refused by the library while another process uses it.
int openLink(const GlobalOptions& options, KeyboardLink& link)
{
    if (options.device.library == device::HidLibraryKind::Real) {
        if (const platform::InstanceProbe probe = platform::probeInstance(); probe.running) {
            const std::string holders =
                probe.holders.empty() ? "" : " (" + describeProcesses(probe.holders) + ")";
            printError("the Tesmarin program is running" + holders +
                       " and talks to the keyboard; close it first");
            return ExitUnavailable;
        }
    }
    const device::BindOutcome outcome = link.open(options.device);
    if (!outcome.ok) {
        printError(outcome.message);
        return ExitUnavailable;
    }
    return ExitOk;
}

std::string describe(CommandStatus status)
{
    switch (status) {
    case device::CommandNoKeyboard:
        return "no keyboard";
    case device::CommandSendRefused:
        return "the report could not be sent";
    case device::CommandNoReply:
        return "the keyboard did not answer";
    case device::CommandRefusedUnknown:
        return "the keyboard refused the command";
    case device::CommandRefusedOutOfRange:
        return "the keyboard refused the address or length";
    case device::CommandBadProfile:
        return "no such profile";
    default:
        return "status " + std::to_string(int(status));
    }
}

// What the program does when the keyboard arrives: its own default key map
// and settings (the macro capacity), so that encoding uses the keyboard's map
// and capacity. Failures leave the built-in map and no capacity.
void attachKeyboard(KeyboardLink& link, device::DefaultKeyMap& defaults)
{
    device::KeyMap map{};
    if (link.commands().readDefaultKeyMap(map) == CommandOk)
        defaults.replace(map);
    else
        printError("cannot read the keyboard's default key map; using the built-in one");
    device::SettingsBlock settings{};
    if (link.commands().readSettings(settings) == CommandOk)
        link.commands().setMacroCapacity(device::CommandSet::macroCapacityOf(settings));
}

// Opens the link, checks that a keyboard is there and reads it as on arrival.
int openKeyboard(const GlobalOptions& options, KeyboardLink& link, device::DefaultKeyMap& defaults)
{
    if (const int opened = openLink(options, link); opened != ExitOk)
        return opened;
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
    void showMessage(std::string_view key) override { printError(englishText(key)); }
    std::string text(std::string_view key) override { return englishText(key); }
    void showFormatError(const std::filesystem::path& path, storage::ProfileFileCheck) override
    {
        printError(path.string() + ": not a valid profile file");
    }
    bool isChanged() const override { return m_changed; }
    void setChanged(bool changed) override { m_changed = changed; }
    bool isProfileManagerChanged() const override { return false; }
    void clearProfileManagerChanged() override {}
    void selectProfileManagerRow(int) override {}
    void redrawKeyButtons() override {}
    void refreshProfileName() override {}
    storage::Answer askYesNo(std::string_view) override { return storage::Answer::No; }
    std::optional<std::filesystem::path> openFileDialog(std::string_view, std::string_view) override
    {
        return {};
    }
    std::optional<std::filesystem::path> saveFileDialog(std::string_view, std::string_view) override
    {
        return {};
    }
    void showWriteFailure(const std::filesystem::path& path, const std::error_code& error) override
    {
        printError(path.string() + ": could not be written: " + error.message());
    }
    void showBusy() override {}
    void hideBusy() override {}
    bool isKeyEditorOpen() const override { return false; }
    void sendApplyAndWait() override {}

private:
    // The English text, or the key itself when the language file lacks it.
    static std::string englishText(std::string_view key)
    {
        std::string text = englishTexts()(key);
        return text.empty() ? std::string(key) : text;
    }

    bool m_changed = false;
};

// The end of a command that wrote to the keyboard: the emulated keyboard's
// state file must hold what was written, or the command failed.
int finish(const KeyboardLink& link, int result)
{
    if (const std::string error = link.emulatedSaveError(); !error.empty()) {
        printError("the emulated keyboard's memory was not saved: " + error);
        return ExitFailure;
    }
    return result;
}

} // namespace

int runStatus(const GlobalOptions& options, const CommandArguments&)
{
    KeyboardLink link;
    if (const int opened = openLink(options, link); opened != ExitOk)
        return opened;

    const int keyboards = link.connection().deviceCount();
    if (keyboards == 0) {
        if (options.json)
            std::fputs(oneLineJson({{"keyboards", 0}}).c_str(), stdout);
        else
            std::printf("keyboards: 0\n");
        return ExitFailure;
    }
    device::DefaultKeyMap defaults;
    attachKeyboard(link, defaults);
    device::SettingsBlock settings{};
    const CommandStatus status = link.commands().readSettings(settings);
    if (status != CommandOk) {
        printError("cannot read the keyboard's settings: " + describe(status));
        return ExitFailure;
    }
    // The keyboard's values are reported as unknown where they are its fault.
    const int activeProfile = device::activeProfileOf(settings);
    const std::size_t capacity = device::CommandSet::macroCapacityOf(settings);
    std::vector<int> modes;
    std::vector<int> unknownModes;
    for (std::size_t i = 0; i < device::kModeListSize; ++i) {
        if (const int mode = settings[device::kModeListOffset + i])
            (device::isKnownMode(mode) ? modes : unknownModes).push_back(mode);
    }
    const auto join = [](const std::vector<int>& ids, const char* separator) {
        std::string list;
        for (int id : ids)
            list += (list.empty() ? "" : separator) + std::to_string(id);
        return list;
    };

    if (options.json) {
        Json status = {{"keyboards", keyboards},
                       {"activeProfile", activeProfile < 0 ? Json(nullptr) : Json(activeProfile)},
                       {"macroCapacity", capacity},
                       {"modes", modes}};
        if (!unknownModes.empty())
            status["unknownModes"] = unknownModes;
        std::fputs(oneLineJson(status).c_str(), stdout);
    } else {
        const std::string profile = activeProfile < 0 ? "unknown" : std::to_string(activeProfile);
        std::printf("keyboards: %d\nactive profile: %s\nmacro capacity: %zu bytes\nmodes: %s\n", keyboards,
                    profile.c_str(), capacity, join(modes, " ").c_str());
        if (!unknownModes.empty())
            std::printf("unknown modes: %s\n", join(unknownModes, " ").c_str());
    }
    return ExitOk;
}

int runSwitch(const GlobalOptions& options, const CommandArguments& arguments)
{
    const int profile = arguments.profile;
    KeyboardLink link;
    device::DefaultKeyMap defaults;
    if (const int opened = openKeyboard(options, link, defaults); opened != ExitOk)
        return opened;
    const CommandStatus status = link.commands().setActiveProfile(profile);
    if (status != CommandOk) {
        printError("cannot switch to profile " + std::to_string(profile) + ": " + describe(status));
        return finish(link, ExitFailure);
    }
    if (const int saved = finish(link, ExitOk); saved != ExitOk)
        return saved;
    if (options.json)
        std::fputs(oneLineJson({{"activeProfile", profile}}).c_str(), stdout);
    else
        std::printf("active profile: %d\n", profile);
    return ExitOk;
}

int runBackup(const GlobalOptions& options, const CommandArguments& arguments)
{
    const std::filesystem::path& file = arguments.file;
    KeyboardLink link;
    device::DefaultKeyMap defaults;
    if (const int opened = openKeyboard(options, link, defaults); opened != ExitOk)
        return opened;
    CliSyncView view;
    const auto image = device::downloadImage({link.commands(), defaults, view});
    if (!image) {
        printError("cannot read the keyboard's key maps and macros");
        return ExitFailure;
    }
    if (!model::writeFileAtomically(file, *image)) {
        printError(file.string() + ": cannot be written");
        return ExitFailure;
    }
    const std::size_t macros = (image->size() - model::kMainBlockSize) / model::kMacroRecordSize;
    if (options.json)
        std::fputs(oneLineJson({{"file", file.string()}, {"macros", macros}}).c_str(), stdout);
    else
        std::printf("saved %s: 3 profiles, %zu macros\n", file.string().c_str(), macros);
    return ExitOk;
}

int runRestore(const GlobalOptions& options, const CommandArguments& arguments)
{
    const std::filesystem::path& file = arguments.file;
    if (const storage::ProfileFileCheck check = validateProfileArgument(file);
        check != storage::ProfileFileCheck::Valid)
        return exitCodeOfCheck(check);
    KeyboardLink link;
    device::DefaultKeyMap defaults;
    if (const int opened = openKeyboard(options, link, defaults); opened != ExitOk)
        return opened;
    CliSyncView view;
    model::ProfileImages images;
    storage::ProfileSync sync(images, link.commands(), defaults, view);
    const int result = sync.restoreFromPath(file);
    if (result != 1) {
        printError(result == 0 ? "the keyboard did not take the profiles"
                               : file.string() + ": cannot be read");
        return finish(link, result == storage::ProfileFileCannotOpen ? ExitCannotOpen : ExitFailure);
    }
    if (const int saved = finish(link, ExitOk); saved != ExitOk)
        return saved;
    if (options.json)
        std::fputs(oneLineJson({{"restored", file.string()}}).c_str(), stdout);
    else
        std::printf("restored %s to profiles 0, 1 and 2\n", file.string().c_str());
    return ExitOk;
}

} // namespace tesmarin::cli
