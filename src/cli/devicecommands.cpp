#include "devicecommands.h"

#include "filecommands.h"

#include "device/keyboardlink.h"
#include "device/keymapcodec.h"
#include "model/profileimages.h"
#include "platform/processlookup.h"
#include "storage/atomicfile.h"
#include "storage/profilesync.h"

#include <cstdio>
#include <string>
#include <vector>

namespace tesmarin::cli {

namespace {

using device::CommandOk;
using device::CommandStatus;
using device::KeyboardLink;

// The GUI program: while it runs it owns the keyboard's traffic.
constexpr std::string_view kGuiProgram = "tesmarin";

void printError(const std::string& message)
{
    std::fprintf(stderr, "tesmarinctl: %s\n", message.c_str());
}

// Refuses while the GUI program runs, then binds the HID library. ExitOk when the link is open.
int openLink(const GlobalOptions& options, KeyboardLink& link)
{
    if (platform::isProcessRunning(kGuiProgram)) {
        printError("the Tesmarin program is running and talks to the keyboard; close it first");
        return ExitUnavailable;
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

bool takeOneFile(std::string_view command, std::span<const std::string_view> args,
                 std::filesystem::path& file)
{
    if (args.size() != 1 || (args[0].starts_with("-") && args[0].size() > 1)) {
        printError(std::string(command) + " takes one FILE (see --help)");
        return false;
    }
    file = std::filesystem::path(args[0]);
    return true;
}

} // namespace

int runStatus(const GlobalOptions& options, std::span<const std::string_view> args)
{
    if (!args.empty()) {
        printError("status takes no arguments (see --help)");
        return ExitUsage;
    }
    KeyboardLink link;
    if (const int opened = openLink(options, link); opened != ExitOk)
        return opened;

    const int keyboards = link.connection().deviceCount();
    if (keyboards == 0) {
        if (options.json)
            std::printf("{\"keyboards\": 0}\n");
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
    const int activeProfile = settings[device::kActiveProfileOffset];
    const std::size_t capacity = device::CommandSet::macroCapacityOf(settings);
    std::vector<int> modes;
    for (std::size_t i = 0; i < device::kModeListSize; ++i) {
        if (const int mode = settings[device::kModeListOffset + i])
            modes.push_back(mode);
    }

    if (options.json) {
        std::string list;
        for (int mode : modes)
            list.append(list.empty() ? "" : ", ").append(std::to_string(mode));
        std::printf("{\"keyboards\": %d, \"activeProfile\": %d, \"macroCapacity\": %zu, \"modes\": [%s]}\n",
                    keyboards, activeProfile, capacity, list.c_str());
    } else {
        std::string list;
        for (int mode : modes)
            list.append(list.empty() ? "" : " ").append(std::to_string(mode));
        std::printf("keyboards: %d\nactive profile: %d\nmacro capacity: %zu bytes\nmodes: %s\n", keyboards,
                    activeProfile, capacity, list.c_str());
    }
    return ExitOk;
}

int runSwitch(const GlobalOptions& options, std::span<const std::string_view> args)
{
    if (args.size() != 1 || args[0].size() != 1 || args[0][0] < '0' || args[0][0] > '2') {
        printError("switch takes one profile number, 0, 1 or 2 (see --help)");
        return ExitUsage;
    }
    const int profile = args[0][0] - '0';
    KeyboardLink link;
    device::DefaultKeyMap defaults;
    if (const int opened = openKeyboard(options, link, defaults); opened != ExitOk)
        return opened;
    const CommandStatus status = link.commands().setActiveProfile(profile);
    if (status != CommandOk) {
        printError("cannot switch to profile " + std::to_string(profile) + ": " + describe(status));
        return ExitFailure;
    }
    if (options.json)
        std::printf("{\"activeProfile\": %d}\n", profile);
    else
        std::printf("active profile: %d\n", profile);
    return ExitOk;
}

int runBackup(const GlobalOptions& options, std::span<const std::string_view> args)
{
    std::filesystem::path file;
    if (!takeOneFile("backup", args, file))
        return ExitUsage;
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
    if (!storage::writeFileAtomically(file, *image)) {
        printError(file.string() + ": cannot be written");
        return ExitFailure;
    }
    const std::size_t macros = (image->size() - model::kMainBlockSize) / model::kMacroRecordSize;
    if (options.json)
        std::printf("{\"file\": \"%s\", \"macros\": %zu}\n", file.string().c_str(), macros);
    else
        std::printf("saved %s: 3 profiles, %zu macros\n", file.string().c_str(), macros);
    return ExitOk;
}

int runRestore(const GlobalOptions& options, std::span<const std::string_view> args)
{
    std::filesystem::path file;
    if (!takeOneFile("restore", args, file))
        return ExitUsage;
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
        return result == storage::ProfileFileCannotOpen ? ExitCannotOpen : ExitFailure;
    }
    if (options.json)
        std::printf("{\"restored\": \"%s\"}\n", file.string().c_str());
    else
        std::printf("restored %s to profiles 0, 1 and 2\n", file.string().c_str());
    return ExitOk;
}

} // namespace tesmarin::cli
