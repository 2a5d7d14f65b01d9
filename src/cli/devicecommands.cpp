#include "devicecommands.h"

#include "filecommands.h"
#include "jsonoutput.h"

#include "device/keyboardlink.h"
#include "device/keymapcodec.h"
#include "device/lightingrecord.h"
#include "lighting/lightingcommands.h"
#include "lighting/lightingrules.h"
#include "model/atomicfile.h"
#include "model/filelock.h"
#include "model/keybuttons.h"
#include "model/profileimages.h"
#include "platform/instanceprobe.h"
#include "storage/autobackup.h"
#include "storage/keptrecords.h"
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

// A settings block whose active profile is impossible (an erased block reads
// all 0xFF) says nothing that can be trusted, its macro capacity included.
// Empty for a sound block.
std::string settingsFault(const device::SettingsBlock& settings)
{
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
    device::KeyMap map{};
    if (link.commands().readDefaultKeyMap(map) == CommandOk)
        defaults.replace(map);
    else
        printError("cannot read the keyboard's default key map; using the built-in one");
    device::SettingsBlock settings{};
    if (link.commands().readSettings(settings) != CommandOk)
        return;
    if (const std::string fault = settingsFault(settings); !fault.empty()) {
        printError(fault);
        return; // the capacity stays unknown: a download reads no more than any keyboard holds
    }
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
    // The restore command says where itself, in its own output.
    void showRestoreKept(const std::filesystem::path&) override {}
    void showWriteFailure(const std::filesystem::path& path, const std::error_code& error,
                          storage::WrittenFile file) override
    {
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
        std::string text = englishTexts()(key);
        return text.empty() ? std::string(key) : text;
    }

    bool m_changed = false;
};

// Keys that play a macro the keyboard does not hold play nothing: a restore
// cut off between the macros and the key maps leaves a keyboard so.
void warnOfMissingMacros(std::span<const std::uint8_t> bytes)
{
    model::ProfileImage image;
    if (storage::loadProfileBytes(bytes, image) != 1)
        return;
    for (const storage::MissingMacro& m : storage::missingMacros(image))
        printError("warning: profile " + std::to_string(m.profile) + ", " + recordName(m.record) +
                   " plays macro " + std::to_string(m.macroId) + ", which the keyboard does not hold");
}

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
    const bool trusted = settingsFault(settings).empty();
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
                       {"macroCapacity", trusted ? Json(capacity) : Json(nullptr)},
                       {"modes", modes}};
        if (!unknownModes.empty())
            status["unknownModes"] = unknownModes;
        std::fputs(oneLineJson(status).c_str(), stdout);
    } else {
        const std::string profile = activeProfile < 0 ? "unknown" : std::to_string(activeProfile);
        const std::string bytes = trusted ? std::to_string(capacity) + " bytes" : "unknown";
        std::printf("keyboards: %d\nactive profile: %s\nmacro capacity: %s\nmodes: %s\n", keyboards,
                    profile.c_str(), bytes.c_str(), join(modes, " ").c_str());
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
    if (options.device.library == device::HidLibraryKind::Emulated && !options.device.stateFile.empty() &&
        refuseSameFile(options.device.stateFile, file, "the emulated keyboard's state file"))
        return ExitUsage;
    KeyboardLink link;
    device::DefaultKeyMap defaults;
    if (const int opened = openKeyboard(options, link, defaults); opened != ExitOk)
        return opened;
    CliSyncView view;
    // What only the program keeps (G keys, texts) comes from its working copy.
    const auto image =
        storage::downloadKeeping({link.commands(), defaults, view}, storage::workingCopyFile());
    if (!image) {
        printError("cannot read the keyboard's key maps and macros");
        return ExitFailure;
    }
    std::error_code error;
    if (!model::writeFileAtomically(file, *image, error)) {
        printError(file.string() + ": cannot be written: " + error.message());
        return ExitFailure;
    }
    warnOfMissingMacros(*image);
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
    const storage::AutoBackup& backup = sync.lastAutoBackup();
    if (backup.error)
        printError("what the keyboard held could not be kept before the restore: " + backup.error.message());
    else if (backup.tried && backup.path.empty())
        printError("what the keyboard held could not be read, so nothing of it was kept");
    if (result != 1) {
        printError(result == 0 ? "the keyboard did not take the profiles"
                               : file.string() + ": cannot be read");
        return finish(link, result == storage::ProfileFileCannotOpen ? ExitCannotOpen : ExitFailure);
    }
    if (const int saved = finish(link, ExitOk); saved != ExitOk)
        return saved;
    const std::filesystem::path& kept = backup.path;
    if (options.json) {
        std::fputs(oneLineJson({{"restored", file.string()},
                                {"backup", kept.empty() ? Json(nullptr) : Json(kept.string())}})
                       .c_str(),
                   stdout);
    } else {
        std::printf("restored %s to profiles 0, 1 and 2\n", file.string().c_str());
        if (!kept.empty())
            std::printf("what the keyboard held before is kept in %s\n", kept.string().c_str());
    }
    return ExitOk;
}

// --- Lighting ----------------------------------------------------------------

namespace {

// A colour option "K=#RRGGBB": colour K (1-5); nullopt when malformed.
struct ColourChange
{
    int number;
    device::Rgb colour;
};

std::optional<ColourChange> parseColour(const std::string& text)
{
    if (text.size() != 9 || text[1] != '=' || text[2] != '#' || text[0] < '1' || text[0] > '5')
        return std::nullopt;
    std::array<std::uint8_t, 3> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::string pair = text.substr(3 + 2 * i, 2);
        if (!std::isxdigit(static_cast<unsigned char>(pair[0])) ||
            !std::isxdigit(static_cast<unsigned char>(pair[1])))
            return std::nullopt;
        bytes[i] = std::uint8_t(std::stoi(pair, nullptr, 16));
    }
    return ColourChange{text[0] - '0', {bytes[0], bytes[1], bytes[2]}};
}

std::string hexColour(device::Rgb colour)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", colour.red, colour.green, colour.blue);
    return text;
}

const char* directionName(std::uint8_t direction)
{
    // Any value but the first direction's shows as the second.
    return direction == lighting::kFirstDirection ? "first" : "second";
}

Json lightingJson(int profile, const device::LightingRecord& record)
{
    const std::string name = englishModeName(record.mode());
    Json colours = Json::array();
    for (int c = 1; c <= int(device::LightingRecord::kColourCount); ++c)
        colours.push_back(hexColour(*record.colour(c)));
    return {{"profile", profile},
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
    for (int p : profiles)
        list.push_back(lightingJson(p, device::LightingRecord(state.params[std::size_t(p)])));
    if (options.json) {
        std::fputs(indentedJson({{"profiles", std::move(list)}}).c_str(), stdout);
        return;
    }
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

// The record writes the options ask for, checked without the keyboard;
// a usage error names the first bad value.
std::optional<lighting::LightingSession> lightingWrites(const LightingArguments& a, std::string& error)
{
    using device::LightingRecord;
    lighting::LightingSession session;
    const auto write = [&](std::size_t offset, std::vector<std::uint8_t> bytes) {
        session.push_back(
            {lighting::LightingWrite::Area::Params, a.profile, std::uint16_t(offset), std::move(bytes)});
    };
    if (a.mode >= 0) {
        if (!lighting::isKnownMode(a.mode)) {
            error = "mode " + std::to_string(a.mode) + " is not a lighting mode (1-28, 254)";
            return std::nullopt;
        }
        write(LightingRecord::kModeOffset, {std::uint8_t(a.mode)});
    }
    if (a.brightness >= 0)
        write(LightingRecord::kBrightnessOffset, {std::uint8_t(a.brightness)});
    if (a.speed >= 0)
        write(LightingRecord::kSpeedOffset, {std::uint8_t(a.speed)});
    if (a.userSlot >= 0)
        write(LightingRecord::kUserSlotOffset, {std::uint8_t(a.userSlot)});
    if (!a.direction.empty())
        write(LightingRecord::kDirectionOffset,
              {a.direction == "first" ? lighting::kFirstDirection : lighting::kSecondDirection});
    for (const std::string& text : a.colours) {
        const auto change = parseColour(text);
        if (!change) {
            error = "bad colour '" + text + "' (expected K=#RRGGBB with K 1-5)";
            return std::nullopt;
        }
        const device::Rgb c = change->colour;
        write(*LightingRecord::colourOffset(change->number), {c.red, c.green, c.blue});
    }
    if (!session.empty() && a.profile < 0) {
        error = "light needs --profile N to write";
        return std::nullopt;
    }
    return session;
}

} // namespace

int runLight(const GlobalOptions& options, const CommandArguments& arguments)
{
    const LightingArguments& a = arguments.lighting;
    std::string error;
    const auto session = lightingWrites(a, error);
    if (!session) {
        printError(error);
        return ExitUsage;
    }
    KeyboardLink link;
    device::DefaultKeyMap defaults;
    if (const int opened = openKeyboard(options, link, defaults); opened != ExitOk)
        return opened;
    const int profile = std::max(a.profile, 0);
    device::LightingState state;
    if (const CommandStatus status =
            link.commands().readLightingState(profile, device::KeyColourReading::Skip, state);
        status != CommandOk) {
        printError("cannot read the keyboard's lighting: " + describe(status));
        return ExitFailure;
    }
    if (a.mode >= 0 && !device::modeListHas(device::modeListOf(state.settings), a.mode)) {
        printError("the keyboard's mode list has no mode " + std::to_string(a.mode));
        return ExitUsage;
    }
    std::vector<int> shown = {0, 1, 2};
    if (!session->empty()) {
        if (const CommandStatus sent = lighting::LightingCommands(link.commands()).send({*session});
            sent != CommandOk) {
            printError("the keyboard did not take the lighting: " + describe(sent));
            return ExitFailure;
        }
        device::LightingRecord record(state.params[std::size_t(profile)]);
        for (const lighting::LightingWrite& w : *session)
            for (std::size_t i = 0; i < w.bytes.size(); ++i)
                record.setByte(w.offset + i, w.bytes[i]);
        state.params[std::size_t(profile)] = record.bytes();
        shown = {profile};
        if (const int saved = finish(link, ExitOk); saved != ExitOk)
            return saved;
    } else if (a.profile >= 0) {
        shown = {profile};
    }
    printLighting(options, shown, state);
    return ExitOk;
}

namespace {

// The LEDs a key name stands for: every key button whose English text it is
// (letters' case aside), Fn, and the G keys G1-G9 (which share the first LED).
std::vector<model::LedIndex> ledsOfName(const std::string& name)
{
    const auto same = [](std::string_view x, std::string_view y) {
        return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), [](char p, char q) {
                   return std::tolower(static_cast<unsigned char>(p)) ==
                          std::tolower(static_cast<unsigned char>(q));
               });
    };
    std::vector<model::LedIndex> leds;
    for (const model::KeyButton& k : model::keyButtons())
        if (same(keyName(k.keyId), name))
            leds.push_back(k.ledIndex);
    if (same(name, "Fn"))
        leds.push_back(lighting::maskLedOfControl(model::FnControl));
    for (std::size_t g = 0; g < model::GKeyCount; ++g)
        if (same(name, "G" + std::to_string(g + 1)))
            leds.push_back(lighting::maskLedOfControl(model::gKeyControls()[g]));
    return leds;
}

std::vector<std::string> litKeys(const device::KeyMask& mask)
{
    std::vector<std::string> names;
    const auto lit = [&mask](model::LedIndex led) {
        const auto bit = device::maskBitOf(led);
        return bit && (mask[bit->byte] & bit->bit) != 0;
    };
    for (const model::KeyButton& k : model::keyButtons())
        if (lit(k.ledIndex))
            names.push_back(keyName(k.keyId));
    if (lit(lighting::maskLedOfControl(model::FnControl)))
        names.push_back("Fn");
    return names;
}

} // namespace

int runMask(const GlobalOptions& options, const CommandArguments& arguments)
{
    const LightingArguments& a = arguments.lighting;
    // Every name is checked before the keyboard is asked.
    std::vector<std::pair<model::LedIndex, bool>> changes; // LED, lit
    for (const auto& [names, lit] : {std::pair{&a.light, true}, std::pair{&a.darken, false}})
        for (const std::string& name : *names) {
            const auto leds = ledsOfName(name);
            if (leds.empty()) {
                printError("'" + name +
                           "' is no key (use the English key names, e.g. A, Space, Left Shift, Fn)");
                return ExitUsage;
            }
            for (model::LedIndex led : leds)
                changes.emplace_back(led, lit);
        }
    KeyboardLink link;
    device::DefaultKeyMap defaults;
    if (const int opened = openKeyboard(options, link, defaults); opened != ExitOk)
        return opened;
    device::LightingState state;
    if (const CommandStatus status =
            link.commands().readLightingState(a.profile, device::KeyColourReading::WhenUserModeListed, state);
        status != CommandOk) {
        printError("cannot read the keyboard's lighting: " + describe(status));
        return ExitFailure;
    }
    if (!device::modeListHas(device::modeListOf(state.settings), device::kUserMode)) {
        printError("the keyboard has no user-defined lighting mode (254), so no masks");
        return ExitFailure;
    }
    const std::size_t start = *device::keyColourOffset(std::size_t(a.slot), 0);
    device::KeyMask mask{};
    std::copy_n(state.keyColours.begin() + std::ptrdiff_t(start), mask.size(), mask.begin());
    const device::KeyMask before = mask;
    if (a.all || a.none)
        mask.fill(a.all ? 0xFF : 0x00);
    for (const auto& [led, lit] : changes) {
        const auto bit = device::maskBitOf(led);
        mask[bit->byte] =
            lit ? std::uint8_t(mask[bit->byte] | bit->bit) : std::uint8_t(mask[bit->byte] & ~bit->bit);
    }
    if (mask != before) {
        if (const CommandStatus sent =
                lighting::LightingCommands(link.commands())
                    .send({{{lighting::LightingWrite::Area::KeyColours, a.profile, std::uint16_t(start),
                             std::vector<std::uint8_t>(mask.begin(), mask.end())}}});
            sent != CommandOk) {
            printError("the keyboard did not take the key lighting: " + describe(sent));
            return ExitFailure;
        }
        if (const int saved = finish(link, ExitOk); saved != ExitOk)
            return saved;
    }
    const std::vector<std::string> lit = litKeys(mask);
    if (options.json) {
        std::fputs(oneLineJson({{"profile", a.profile}, {"slot", a.slot}, {"lit", lit}}).c_str(), stdout);
        return ExitOk;
    }
    std::string list;
    for (const std::string& name : lit)
        list += (list.empty() ? "" : ", ") + name;
    std::printf("profile %d slot %d lit: %s\n", a.profile, a.slot, list.empty() ? "none" : list.c_str());
    return ExitOk;
}

} // namespace tesmarin::cli
