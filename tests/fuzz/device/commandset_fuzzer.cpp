// The transaction and the command set over a keyboard that answers as the
// input says: lost, refused, foreign, short and long replies, a keyboard that
// goes away, any settings block and mode list. Each operation must end with
// one of its statuses after a bounded number of sends, and never hand on
// more than it asked for.

#include "device/keyboardlink.h"
#include "device/lightingrecord.h"
#include "fuzz/scriptedhid.h"
#include "lighting/lightingcommands.h"
#include "lighting/lightingmodel.h"

#include <cstdlib>

using namespace tesmarin;

namespace {

// Replies arrive inside the write, so a wait only has to look.
class InstantClock final : public device::DeviceClock
{
public:
    void sleepFor(std::chrono::milliseconds) override {}
    // Returns the predicate at once with no waiting: a reply missing now counts as a wait that ran
    // out, at no cost in time.
    bool waitFor(std::unique_lock<std::mutex>&, std::condition_variable&, std::chrono::milliseconds,
                 const std::function<bool()>& ready) override
    {
        return ready();
    }
};

// Aborting makes the fuzzer record any broken condition as a crash, keeping the input that caused
// it.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Only these seven values count as statuses; any other value, such as an enum out of range, gives
// false.
bool isStatus(device::CommandStatus status)
{
    switch (status) {
    case device::CommandOk:
    case device::CommandNoKeyboard:
    case device::CommandSendRefused:
    case device::CommandNoReply:
    case device::CommandRefusedUnknown:
    case device::CommandRefusedOutOfRange:
    case device::CommandBadProfile:
        return true;
    }
    return false;
}

// Each piece is sent at most three times.
class SendBudget
{
public:
    // Counts the writes made since construction, against a limit of pieces × kAttempts: with three
    // attempts, 2 pieces allow at most 6 writes.
    SendBudget(const testsupport::ScriptedHid& hid, std::size_t pieces)
        : m_hid(hid), m_before(hid.written().size()), m_limit(pieces * device::DeviceTimings::kAttempts)
    {
    }
    // The check runs when the case's scope ends, after all of its operations.
    ~SendBudget() { check(m_hid.written().size() - m_before <= m_limit); }

private:
    const testsupport::ScriptedHid& m_hid;
    std::size_t m_before;
    std::size_t m_limit;
};

std::size_t piecesOf(std::size_t bytes)
{
    // Rounds up: 0 bytes is 0 pieces, and one byte more than a piece is 2 pieces.
    return (bytes + device::kPieceSize - 1) / device::kPieceSize;
}

void checkSettings(const device::SettingsBlock& settings)
{
    const int active = device::activeProfileOf(settings);
    // -1 is accepted alongside the profile range 0 to kProfileCount - 1.
    check(active >= -1 && active < device::kProfileCount);
    const device::ModeList modes = device::modeListOf(settings);
    // The parsed mode list must match the settings bytes at kModeListOffset exactly.
    check(std::equal(modes.begin(), modes.end(), settings.begin() + device::kModeListOffset));
    check(device::CommandSet::macroCapacityOf(settings) <= 255 * device::kMacroCapacityUnit);
}

// No SendBudget applies here: the load and the two sends that follow are only required to end.
void loadLighting(device::CommandSet& commands, FuzzedDataProvider& input)
{
    lighting::LightingOptions options{std::filesystem::path()};
    lighting::LightingModel model(options);
    model.setProfile(input.ConsumeIntegralInRange<int>(0, 2));
    lighting::LightingCommands traffic(commands);
    const lighting::LoadedLighting loaded = traffic.load(model.profile(), model.mirror());
    check(isStatus(loaded.status));
    checkSettings(loaded.state.settings);
    model.applyLoaded(loaded);
    // Every mode line shown after a load must have a nonzero mode that is in the loaded mode list.
    for (const auto& line : model.modeLines().lines())
        check(line.mode != 0 && device::modeListHas(model.modeList(), line.mode));
    // The range -1 to 32 also passes indices the model may not hold.
    traffic.send(model.selectModeLine(input.ConsumeIntegralInRange<int>(-1, 32)));
    traffic.send(model.reset());
}

void runOperation(device::CommandSet& commands, const testsupport::ScriptedHid& hid,
                  FuzzedDataProvider& input)
{
    // -1 and 3 lie just outside 0 to 2, so refusals are exercised alongside valid profiles.
    const int profile = input.ConsumeIntegralInRange<int>(-1, 3);
    switch (input.ConsumeIntegralInRange<int>(0, 11)) {
    case 0: {
        SendBudget budget(hid, 1);
        device::SettingsBlock settings{};
        if (commands.readSettings(settings) == device::CommandOk)
            checkSettings(settings);
        break;
    }
    case 1: {
        SendBudget budget(hid, 2);
        const device::CommandStatus status = commands.setActiveProfile(profile);
        check(isStatus(status));
        // CommandBadProfile is allowed only for a profile outside 0 to 2.
        check(status != device::CommandBadProfile || profile < 0 || profile > 2);
        break;
    }
    case 2: {
        const int active = commands.activeProfile();
        check(active >= -1 && active < device::kProfileCount);
        break;
    }
    case 3: {
        device::KeyMap map{};
        // A read and a write of the whole map, each split into piecesOf pieces.
        SendBudget budget(hid, 2 * piecesOf(map.size()));
        check(isStatus(commands.readKeyMap(profile, map)));
        check(isStatus(commands.writeKeyMap(profile, map)));
        break;
    }
    case 4: {
        // Includes the empty area; 600 bytes spans several pieces.
        std::vector<std::uint8_t> area(input.ConsumeIntegralInRange<std::size_t>(0, 600));
        SendBudget budget(hid, 2 * piecesOf(area.size()));
        check(isStatus(commands.readMacroArea(area)));
        check(isStatus(commands.writeMacroArea(area)));
        break;
    }
    case 5: {
        std::array<std::uint8_t, 40> buffer{};
        SendBudget budget(hid, 1);
        check(isStatus(commands.readParams(buffer, input.ConsumeIntegral<std::uint8_t>(),
                                           input.ConsumeIntegral<std::uint16_t>())));
        break;
    }
    case 6: {
        std::array<std::uint8_t, 20> buffer{};
        SendBudget budget(hid, 1);
        check(
            isStatus(commands.readKeyColours(buffer, input.ConsumeIntegral<std::uint8_t>(),
                                             input.ConsumeIntegralInRange<std::uint16_t>(0, 200), profile)));
        break;
    }
    case 7: {
        device::LightingState state;
        const auto reading = device::KeyColourReading(input.ConsumeIntegralInRange<int>(0, 2));
        const device::CommandStatus status = commands.readLightingState(profile, reading, state);
        check(isStatus(status));
        if (status == device::CommandOk)
            checkSettings(state.settings);
        break;
    }
    case 8:
        loadLighting(commands, input);
        break;
    case 9: {
        SendBudget budget(hid, 2);
        check(isStatus(commands.beginSession()));
        check(isStatus(commands.endSession()));
        break;
    }
    case 10:
        // These two commands have no budget and no status check; they only have to return.
        commands.writeLedStatus(device::LedStatus{});
        commands.enterBootMode();
        break;
    // Covers choice 11.
    default: {
        device::KeyMap map{};
        SendBudget budget(hid, piecesOf(map.size()));
        check(isStatus(commands.readDefaultKeyMap(map)));
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    // The scripted keyboard is given the same provider, so the choices of operations and the
    // replies both come from the one input.
    testsupport::ScriptedHid hid(input);
    InstantClock clock;
    device::KeyboardLink link(clock);
    // Opening has to succeed whatever the script says, because every operation needs an open link.
    if (!link.open(testsupport::ScriptedHid::entries()).ok)
        std::abort();
    // At most 8 operations, and the loop stops early once the input is used up.
    for (int operations = 0; operations < 8 && input.remaining_bytes() > 0; ++operations)
        runOperation(link.commands(), hid, input);
    return 0;
}
