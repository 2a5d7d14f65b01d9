// Every flow that talks to the keyboard against every fault the emulated
// keyboard can show. Waits run on a fake clock: a lost reply costs its full
// time-out on the clock, not in real time.
//
// Each cell runs the flow twice on identically prepared rigs: once on a sound
// keyboard (the reference: which reports the flow sends, what it writes),
// then with the fault aimed at one of those reports.
//   - No cell waits longer than its retries allow: at most three sends of a
//     report, only the short pauses between them, and a time-out only for a
//     reply that was really lost.
//   - A cell the retries recover ends as on the sound keyboard: the
//     keyboard holds what the reference wrote.
//   - A cell that fails stops at the failed report, keeps the edit image,
//     the working copy and the unapplied-changes flag as the user left them,
//     and tells the user.

#include "device/emulatedlink.h"
#include "device/fakedeviceclock.h"
#include "lighting/lightingcommands.h"
#include "lighting/lightingmodel.h"
#include "model/builders.h"
#include "scratchfolder.h"
#include "storage/profilefile.h"
#include "storage/profilesync.h"
#include "sync/recordingview.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

using namespace tesmarin;
using device::CommandReport;
using device::DeviceTimings;
using emulator::MemoryArea;
using model::AssignmentKind;
using model::KeyDirection;
using storage::ChangedState;
using testsupport::recordOf;

namespace fs = std::filesystem;
namespace command = device::command;

namespace {

enum class Flow
{
    Apply,
    Switch, // with unapplied changes, answering Yes: Apply, then the switch
    Restore,
    Backup,
    ArrivalSync,
    LightingWrite, // the lighting reset: mode 5, the masks, the record
};

enum class Fault
{
    LostOnce,
    LostEveryTry,
    ForeignOnce,
    ForeignEveryTry,
    RefusedOnce,
    RefusedEveryTry,
    UnplugAtFirst,
    UnplugAtMiddle,
    UnplugAtLast,
    CorruptAreas,
};

// Test names, in the order of the enumerations.
constexpr const char* kFlowNames[] = {"Apply", "Switch", "Restore", "Backup", "ArrivalSync", "LightingWrite"};
constexpr const char* kFaultNames[] = {"LostOnce",     "LostEveryTry",    "ForeignOnce",   "ForeignEveryTry",
                                       "RefusedOnce",  "RefusedEveryTry", "UnplugAtFirst", "UnplugAtMiddle",
                                       "UnplugAtLast", "CorruptAreas"};
static_assert(std::size(kFlowNames) == std::size_t(Flow::LightingWrite) + 1);
static_assert(std::size(kFaultNames) == std::size_t(Fault::CorruptAreas) + 1);

using tesmarin::testsupport::kKeyA;
constexpr model::KeyId kKeyB = 0x030;
constexpr int kSwitchTarget = 1;
constexpr std::chrono::milliseconds kRealWaitCap{250};
// Real time the answered exchanges of one flow may add to the fake clock.
constexpr std::chrono::milliseconds kRealTimeSlack{2000};

const std::string kWriteFailed = "message " + std::string(device::kKeyboardWriteFailedKey);
const std::string kReadFailed = "message " + std::string(storage::kKeyboardReadFailedKey);
const std::string kSwitchFailed = "message " + std::string(storage::kSwitchFailedKey);

using tesmarin::test::fileBytes;

bool isSessionBracket(const CommandReport& r)
{
    return r.command() == command::kBeginSession || r.command() == command::kEndSession;
}

// Where a write command puts its data in the keyboard's memory.
std::optional<std::pair<MemoryArea, std::size_t>> destinationOf(const CommandReport& r)
{
    const std::size_t address = r.address();
    switch (r.command()) {
    case command::kWriteSettings:
        return std::pair{MemoryArea::Settings, address};
    case command::kWriteParams:
        return std::pair{MemoryArea::Params, address};
    case command::kWriteKeyMap: {
        const std::size_t profile = address / device::kKeyMapStride;
        const MemoryArea maps[] = {MemoryArea::KeyMap0, MemoryArea::KeyMap1, MemoryArea::KeyMap2};
        if (profile >= std::size(maps))
            return std::nullopt;
        return std::pair{maps[profile], address % device::kKeyMapStride};
    }
    case command::kWriteMacroArea:
        return std::pair{MemoryArea::MacroArea, address};
    case command::kWriteKeyColours:
        return std::pair{MemoryArea::KeyColours, address};
    default:
        return std::nullopt;
    }
}

// One flow on one keyboard, prepared the same way every time: the keyboard
// holds a configuration on all three profiles with macros, the program has
// loaded it, and the user has changed it without applying.
struct Rig
{
    explicit Rig(Flow flow) : flow(flow) { prepare(); }

    void prepare()
    {
        k.commands().setMacroCapacity(8192);
        {
            std::scoped_lock lock(images.imageLock());
            images.editImage().createDefaultImage();
        }
        // What the keyboard holds to begin with.
        model::ProfileImage start;
        ASSERT_TRUE(testsupport::fillEveryKind(start));
        const fs::path startFile = folder.path() / "start.tsm";
        ASSERT_EQ(storage::writeProfileFile(startFile, start), 1);
        ASSERT_EQ(sync.restoreFromPath(startFile), 1);
        ASSERT_EQ(sync.syncFromKeyboard(ChangedState::Clear), 1);

        // The file Restore sends differs from the keyboard on every profile.
        model::ProfileImage restored;
        ASSERT_TRUE(testsupport::fillEveryKind(restored));
        for (int area = 0; area < device::kProfileCount; ++area)
            recordOf(restored, area, kKeyB) = {AssignmentKind::Function, 0, 2, {}};
        restoreFile = folder.path() / "restore.tsm";
        ASSERT_EQ(storage::writeProfileFile(restoreFile, restored), 1);

        // The user's unapplied change: a key on every profile and a third macro.
        {
            std::scoped_lock lock(images.imageLock());
            model::ProfileImage& image = images.editImage();
            for (int area = 0; area < device::kProfileCount; ++area)
                recordOf(image, area, kKeyA) = {AssignmentKind::Function, 0, 1, {}};
            std::vector<model::MacroRecord> macros(image.macros().begin(), image.macros().end());
            macros.push_back(testsupport::makeMacro(12, u"Third", testsupport::numberedEvents(40)));
            image.setMacros(macros);
        }
        view.changed = true;

        backupFile = folder.path() / "backup.tsm";
        view.savePath = backupFile;
        view.answer = storage::Answer::Yes;
        if (flow == Flow::ArrivalSync)
            k.commands().forgetActiveProfile(); // the arrival reads the settings again
        if (flow == Flow::LightingWrite)
            prepareLighting();

        k.keyboard.clearRequests();
        view.takeLog();
        imageBefore = imageBytes();
        workingCopyBefore = fileBytes(workingCopy());
        activeBefore = activeOnKeyboard();
    }

    // Profile 0's lighting differs from what a reset writes, and is loaded.
    void prepareLighting()
    {
        auto params = k.keyboard.area(MemoryArea::Params);
        params[0] = 1; // mode
        params[1] = 0; // brightness
        k.keyboard.setArea(MemoryArea::Params, params);
        k.keyboard.setArea(MemoryArea::KeyColours, std::vector<std::uint8_t>(device::kKeyColoursAreaSize, 0));
        lights.applyLoaded(lighting::LightingCommands(k.commands()).load(0, lights.mirror()));
        ASSERT_TRUE(lights.offersUserMode());
    }

    // Runs the flow; whether it reports success in its own way.
    bool run()
    {
        switch (flow) {
        case Flow::Apply:
            sync.applyToKeyboard();
            return !view.changed;
        case Flow::Switch:
            return sync.switchProfile(kSwitchTarget) == 1;
        case Flow::Restore:
            return sync.restoreFromPath(restoreFile) == 1;
        case Flow::Backup:
            sync.backupToFile();
            return fs::exists(backupFile);
        case Flow::ArrivalSync:
            return sync.syncFromKeyboard(ChangedState::Clear) == 1 && !view.saw(kReadFailed);
        case Flow::LightingWrite:
            return lighting::LightingCommands(k.commands()).send(lights.reset()) == device::CommandOk;
        }
        return false;
    }

    std::vector<std::uint8_t> imageBytes()
    {
        std::scoped_lock lock(images.imageLock());
        return storage::profileFileBytes(images.editImage());
    }
    fs::path workingCopy() const { return folder.path() / "56545" / "$Profile0"; }
    int activeOnKeyboard() const
    {
        return k.keyboard.area(MemoryArea::Settings)[device::kActiveProfileOffset];
    }

    const Flow flow;
    test::ScratchFolder folder{"faulttable"};
    testsupport::FakeDeviceClock clock{kRealWaitCap};
    testsupport::EmulatedLink k{clock};
    device::DefaultKeyMap defaults;
    model::ProfileImages images;
    testsupport::RecordingView view;
    storage::ProfileSync sync{images, k.commands(), defaults, view, [this] { return folder.path(); }};
    lighting::LightingOptions lightingOptions{folder.path() / "rozu.ini"};
    lighting::LightingModel lights{lightingOptions};
    fs::path restoreFile;
    fs::path backupFile;
    std::vector<std::uint8_t> imageBefore;
    std::vector<std::uint8_t> workingCopyBefore;
    int activeBefore = -1;
};

// What the flow does on a sound keyboard.
struct Reference
{
    std::vector<CommandReport> requests;
    std::vector<std::size_t> pieces; // indexes of the requests that carry data
    std::vector<std::uint8_t> image; // the edit image afterwards
};

Reference referenceRun(Flow flow)
{
    Rig rig(flow);
    EXPECT_TRUE(rig.run()) << "the flow fails on a sound keyboard";
    Reference ref{rig.k.keyboard.requests(), {}, rig.imageBytes()};
    // Restore first reads the keyboard for its automatic backup; a fault
    // there leaves no backup but does not stop the restore
    // (autobackup_test.cpp). The faults aim at what Restore sends.
    std::size_t first = 0;
    if (flow == Flow::Restore) {
        while (first < ref.requests.size() && ref.requests[first].command() != command::kBeginSession)
            ++first;
    }
    for (std::size_t i = first; i < ref.requests.size(); ++i)
        if (!isSessionBracket(ref.requests[i]))
            ref.pieces.push_back(i);
    return ref;
}

class FaultTable : public ::testing::TestWithParam<std::tuple<Flow, Fault>>
{
protected:
    Flow flow() const { return std::get<0>(GetParam()); }
    Fault fault() const { return std::get<1>(GetParam()); }

    // The request the fault is aimed at: an index into the reference's requests.
    std::optional<std::size_t> target() const
    {
        if (ref.pieces.empty() || fault() == Fault::CorruptAreas)
            return std::nullopt;
        switch (fault()) {
        case Fault::UnplugAtFirst:
            return ref.pieces.front();
        case Fault::UnplugAtLast:
            return ref.pieces.back();
        default:
            return ref.pieces[ref.pieces.size() / 2];
        }
    }

    bool everyTry() const
    {
        return fault() == Fault::LostEveryTry || fault() == Fault::ForeignEveryTry ||
               fault() == Fault::RefusedEveryTry;
    }
    bool unplugs() const
    {
        return fault() == Fault::UnplugAtFirst || fault() == Fault::UnplugAtMiddle ||
               fault() == Fault::UnplugAtLast;
    }
    int lostReplies() const
    {
        return fault() == Fault::LostOnce ? 1 : fault() == Fault::LostEveryTry ? DeviceTimings::kAttempts : 0;
    }
    bool expectSuccess() const { return !target() || !(everyTry() || unplugs()); }

    void inject(Rig& rig) const
    {
        if (fault() == Fault::CorruptAreas) {
            corrupt(rig.k.keyboard);
            return;
        }
        const std::optional<std::size_t> at = target();
        if (!at)
            return;
        emulator::FaultPlan plan;
        const int count = everyTry() ? DeviceTimings::kAttempts : 1;
        switch (fault()) {
        case Fault::LostOnce:
        case Fault::LostEveryTry:
            plan.droppedReplies = count;
            break;
        case Fault::ForeignOnce:
        case Fault::ForeignEveryTry:
            plan.foreignReplies = count;
            break;
        case Fault::RefusedOnce:
        case Fault::RefusedEveryTry:
            plan.refusals = count;
            break;
        default:
            break;
        }
        plan.faultsAfterReports = int(*at);
        if (unplugs()) {
            if (*at == 0)
                rig.k.service.unplug();
            else
                plan.unplugAfterReports = int(*at);
        }
        rig.k.service.setFaults(plan);
    }

    // Garbage in every area but the settings block, with a macro-area header
    // that announces the whole capacity: the download reads it all.
    static void corrupt(emulator::EmulatedKeyboard& keyboard)
    {
        std::uint32_t seed = 7;
        for (MemoryArea area :
             {MemoryArea::Params, MemoryArea::KeyMap0, MemoryArea::KeyMap1, MemoryArea::KeyMap2,
              MemoryArea::MacroArea, MemoryArea::DefaultKeyMap, MemoryArea::KeyColours})
            keyboard.corruptArea(area, seed++);
        auto macros = keyboard.area(MemoryArea::MacroArea);
        const std::size_t size = macros.size();
        macros[0] = 0xAA;
        macros[1] = 0x55;
        macros[2] = std::uint8_t(size & 0xFF);
        macros[3] = std::uint8_t(size >> 8);
        keyboard.setArea(MemoryArea::MacroArea, macros);
    }

    // No report went out more often than the retries allow, nothing paused
    // longer than a retry or session pause, and only lost replies cost a
    // time-out.
    void expectBoundedWaits(const Rig& rig) const
    {
        const std::vector<CommandReport> sent = rig.k.keyboard.requests();
        int run = 0;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            run = i > 0 && sent[i].bytes() == sent[i - 1].bytes() ? run + 1 : 1;
            EXPECT_LE(run, DeviceTimings::kAttempts)
                << "request " << i << " command " << int(sent[i].command());
        }
        std::chrono::milliseconds paused{0};
        for (std::chrono::milliseconds sleep : rig.clock.sleeps()) {
            EXPECT_LE(sleep, std::max(DeviceTimings::kRetryPause, DeviceTimings::kEndSessionPause));
            paused += sleep;
        }
        EXPECT_LE(rig.clock.elapsed() - paused, lostReplies() * DeviceTimings::kReplyWait + kRealTimeSlack);
    }

    // After the report that failed only the session's end may follow: the
    // flow gives up instead of sending the rest.
    void expectStopAtTheFailedReport(const Rig& rig) const
    {
        const std::vector<CommandReport> sent = rig.k.keyboard.requests();
        const std::size_t failed = *target();
        const std::size_t tries = everyTry() ? DeviceTimings::kAttempts : 0;
        for (std::size_t i = failed + tries; i < sent.size(); ++i)
            EXPECT_EQ(sent[i].command(), command::kEndSession) << "request " << i << " after the failed one";
    }

    // Everything the reference wrote, the keyboard holds.
    void expectKeyboardHoldsTheReferenceWrites(const Rig& rig) const
    {
        for (std::size_t i = 0; i < ref.requests.size(); ++i) {
            const CommandReport& r = ref.requests[i];
            const auto where = destinationOf(r);
            if (!where)
                continue;
            const std::vector<std::uint8_t> area = rig.k.keyboard.area(where->first);
            const auto data = r.bytes();
            const std::size_t offset = where->second;
            ASSERT_LE(offset + r.length(), area.size()) << "request " << i;
            EXPECT_TRUE(std::equal(area.begin() + std::ptrdiff_t(offset),
                                   area.begin() + std::ptrdiff_t(offset + r.length()),
                                   data.begin() + CommandReport::kDataOffset))
                << "the keyboard lacks what request " << i << " (command " << int(r.command()) << ") wrote";
        }
    }

    Reference ref = referenceRun(flow());
};

TEST_P(FaultTable, Cell)
{
    ASSERT_FALSE(ref.requests.empty() && flow() != Flow::Backup) << "the flow sent nothing";
    Rig rig(flow());
    inject(rig);
    const bool succeeded = rig.run();
    rig.k.service.waitIdle();

    expectBoundedWaits(rig);
    ASSERT_EQ(succeeded, expectSuccess());
    const std::vector<std::uint8_t> image = rig.imageBytes();
    const std::vector<std::uint8_t> workingCopy = fileBytes(rig.workingCopy());
    // The lighting's writes tell their caller through their status (the run's result).
    const bool told = rig.view.saw(kWriteFailed) || rig.view.saw(kReadFailed) || rig.view.saw(kSwitchFailed);
    EXPECT_EQ(told, flow() != Flow::LightingWrite && !succeeded)
        << "the user is told exactly when the flow failed";

    if (succeeded) {
        expectKeyboardHoldsTheReferenceWrites(rig);
        if (flow() == Flow::ArrivalSync) {
            // The edit image is what the keyboard holds, also when that is garbage.
            EXPECT_EQ(image, workingCopy);
            if (fault() != Fault::CorruptAreas) {
                EXPECT_EQ(image, ref.image);
            }
            std::scoped_lock lock(rig.images.imageLock());
            EXPECT_LE(rig.images.editImage().macroCount(), model::kMaxMacroCount);
        } else {
            EXPECT_EQ(image, ref.image);
        }
    } else if (flow() != Flow::LightingWrite) {
        expectStopAtTheFailedReport(rig);
    }

    switch (flow()) {
    case Flow::Apply:
        // The changes stay in the edit image and on disk, and Apply stays enabled.
        EXPECT_EQ(image, rig.imageBefore);
        EXPECT_EQ(workingCopy, image);
        EXPECT_EQ(rig.view.changed, !succeeded);
        break;
    case Flow::Switch: {
        EXPECT_EQ(image, rig.imageBefore);
        EXPECT_EQ(workingCopy, image);
        EXPECT_EQ(rig.activeOnKeyboard(), succeeded ? kSwitchTarget : rig.activeBefore);
        // Apply runs first: a fault in its part keeps the changes unapplied;
        // one in the switch that follows finds them applied.
        std::size_t applyEnd = 0;
        while (applyEnd < ref.requests.size() && ref.requests[applyEnd].command() != command::kReadSettings)
            ++applyEnd;
        const bool applyFailed = !succeeded && *target() < applyEnd;
        EXPECT_EQ(rig.view.changed, applyFailed);
        if (!succeeded) {
            EXPECT_TRUE(rig.view.saw(applyFailed ? kWriteFailed : kSwitchFailed));
        }
        break;
    }
    case Flow::Restore: {
        // The file's content is what the user chose, kept in memory and on disk.
        model::ProfileImage file;
        ASSERT_EQ(storage::loadProfileFile(rig.restoreFile, file), 1);
        EXPECT_EQ(image, storage::profileFileBytes(file));
        EXPECT_EQ(workingCopy, image);
        EXPECT_EQ(rig.view.changed, !succeeded);
        break;
    }
    case Flow::Backup:
        EXPECT_EQ(fileBytes(rig.backupFile), image);
        EXPECT_EQ(image, rig.imageBefore);
        EXPECT_EQ(workingCopy, rig.workingCopyBefore);
        EXPECT_TRUE(rig.view.changed);
        EXPECT_TRUE(rig.k.keyboard.requests().empty());
        break;
    case Flow::ArrivalSync:
        if (!succeeded) {
            // Nothing half-read: the default image, the working copy as it was.
            model::ProfileImage defaults;
            ASSERT_EQ(defaults.createDefaultImage(), 1);
            EXPECT_EQ(image, storage::profileFileBytes(defaults));
            EXPECT_EQ(workingCopy, rig.workingCopyBefore);
            EXPECT_TRUE(rig.view.saw(kReadFailed));
        }
        EXPECT_FALSE(rig.view.changed);
        break;
    case Flow::LightingWrite: {
        // The panel keeps the user's choice whatever the keyboard did.
        const auto& record = rig.lights.record(0).bytes();
        EXPECT_TRUE(std::equal(device::kLightingResetRecord.begin(), device::kLightingResetRecord.end(),
                               record.begin()));
        EXPECT_EQ(rig.lights.keyColours(), device::defaultKeyColourMap());
        EXPECT_EQ(image, rig.imageBefore);
        EXPECT_EQ(workingCopy, rig.workingCopyBefore);
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(
    FlowsTimesFaults, FaultTable,
    ::testing::Combine(::testing::Values(Flow::Apply, Flow::Switch, Flow::Restore, Flow::Backup,
                                         Flow::ArrivalSync, Flow::LightingWrite),
                       ::testing::Values(Fault::LostOnce, Fault::LostEveryTry, Fault::ForeignOnce,
                                         Fault::ForeignEveryTry, Fault::RefusedOnce, Fault::RefusedEveryTry,
                                         Fault::UnplugAtFirst, Fault::UnplugAtMiddle, Fault::UnplugAtLast,
                                         Fault::CorruptAreas)),
    [](const ::testing::TestParamInfo<FaultTable::ParamType>& info) {
        return std::string(kFlowNames[int(std::get<0>(info.param))]) + "_" +
               kFaultNames[int(std::get<1>(info.param))];
    });

} // namespace
