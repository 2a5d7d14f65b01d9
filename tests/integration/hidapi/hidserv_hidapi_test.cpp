// The HidServ library for real keyboards, run through its hidapi calls. This
// program is linked with a stand-in for hidapi (hidapidouble.cpp, soname
// libhidapi-hidraw.so.0) that serves the emulated keyboard; the program's link
// loads libHidServ.so at run time as always, and libHidServ.so's hidapi
// resolves to the stand-in that is already loaded.

#include "buildpaths.h"
#include "device/fakewindow.h"
#include "device/keyboardlink.h"
#include "device/presence.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifdef TESMARIN_HIDAPI_DOUBLE
#include "hidapidouble.h"

#include <link.h>
#endif

using namespace tesmarin::device;
namespace fs = std::filesystem;

#ifdef TESMARIN_HIDAPI_DOUBLE

namespace dbl = tesmarin::hidapidouble;
using tesmarin::testsupport::FakeWindow;

namespace {

fs::path binDir()
{
    const char* dir = std::getenv("TESMARIN_BIN_DIR");
    return dir ? fs::path(dir) : fs::path();
}

struct LoggedFrame
{
    HidDirection direction;
    std::uint32_t tag;
    std::vector<std::uint8_t> bytes;
    bool operator==(const LoggedFrame&) const = default;
};

std::ostream& operator<<(std::ostream& out, const LoggedFrame& f)
{
    return out << (f.direction == HidDirection::ToKeyboard ? "> " : "< ") << tagName(f.tag) << ' '
               << hexBytes(f.bytes);
}

// Every frame the program exchanged with the keyboard, as the program saw it.
class RecordingLog final : public HidLog
{
public:
    void frame(HidDirection direction, std::uint32_t tag, std::span<const std::uint8_t> bytes) override
    {
        std::lock_guard lock(m_mutex);
        m_frames.push_back({direction, tag, {bytes.begin(), bytes.end()}});
    }
    std::vector<LoggedFrame> frames(std::uint32_t tag) const
    {
        std::lock_guard lock(m_mutex);
        std::vector<LoggedFrame> of;
        for (const LoggedFrame& f : m_frames) {
            if (f.tag == tag)
                of.push_back(f);
        }
        return of;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<LoggedFrame> m_frames;
};

std::vector<dbl::Frame> doubleFrames(dbl::Node node, dbl::Direction direction)
{
    std::vector<dbl::Frame> of;
    for (const dbl::Frame& f : dbl::frames()) {
        if (f.node == node && f.direction == direction)
            of.push_back(f);
    }
    return of;
}

// The files of the shared objects loaded in this process.
std::vector<fs::path> loadedObjects()
{
    std::vector<fs::path> objects;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            if (info->dlpi_name && *info->dlpi_name)
                static_cast<std::vector<fs::path>*>(data)->push_back(info->dlpi_name);
            return 0;
        },
        &objects);
    return objects;
}

// Device changes reach the library through its watcher, which waits for the
// folder to be quiet for a quarter of a second: this is generous.
template <typename Condition> bool eventually(Condition condition)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class HidServOverHidapi : public ::testing::Test
{
protected:
    void SetUp() override { dbl::reset(); }

    // Opens the link the way the programs do, on the real library.
    void open(KeyboardLink& link, HidLog* log = nullptr)
    {
        ASSERT_FALSE(binDir().empty()) << "TESMARIN_BIN_DIR names the folder of the built libraries";
        const BindOutcome outcome = link.open(DeviceOptions{}, {binDir()}, log);
        ASSERT_TRUE(outcome.ok) << outcome.message;
    }
};

} // namespace

TEST_F(HidServOverHidapi, LibraryRunsOnTheStandInAndClosesEverythingItOpened)
{
    {
        KeyboardLink link;
        ASSERT_NO_FATAL_FAILURE(open(link));
        const fs::path standIn = fs::path(::tesmarin::test::build::buildFolder()) / "tests" /
                                 "hidapi-double" / "libhidapi-hidraw.so.0";
        bool libraryLoaded = false;
        for (const fs::path& object : loadedObjects()) {
            if (object.filename() == "libHidServ.so")
                libraryLoaded = fs::equivalent(object, binDir() / "libHidServ.so");
            if (object.filename().string().starts_with("libhidapi")) {
                EXPECT_TRUE(fs::equivalent(object, standIn)) << object << " is loaded besides the stand-in";
            }
        }
        EXPECT_TRUE(libraryLoaded);
        EXPECT_EQ(dbl::calls().init, 1);
        EXPECT_GE(dbl::calls().enumerate, 1);
        EXPECT_EQ(link.connection().deviceCount(), 1);
        SettingsBlock settings{};
        EXPECT_EQ(link.commands().readSettings(settings), CommandOk);
        EXPECT_GT(dbl::openHandles(), 0);
    }
    const dbl::Calls calls = dbl::calls();
    EXPECT_EQ(calls.exit, 1);
    EXPECT_EQ(calls.open, calls.close);
    EXPECT_EQ(dbl::openHandles(), 0);
}

TEST_F(HidServOverHidapi, SelectorsFindCollectionsByVendorProductUsagePageAndUsage)
{
    HidLibrary library;
    const BindOutcome outcome = library.bind(DeviceOptions{}, {binDir()});
    ASSERT_TRUE(outcome.ok) << outcome.message;
    const HidServEntries& e = library.entries();

    const std::uint32_t vp = HIDSERV_MATCH_VENDOR | HIDSERV_MATCH_PRODUCT;
    struct Case
    {
        const char* what;
        HidServUnitSelector selector;
        std::int32_t count;
    };
    const Case cases[] = {
        {"control", selectorOf(HidUnit::Control), 1},
        {"consumer", selectorOf(HidUnit::Consumer), 1},
        {"LED", selectorOf(HidUnit::Led), 1},
        {"the keyboard's typing keys", {HIDSERV_MATCH_ALL, 0x0C45, 0x7644, 0x0001, 0x0006, 0}, 1},
        {"every collection of the keyboard", {vp, 0x0C45, 0x7644, 0, 0, 0}, 4},
        {"vendor usage page alone", {HIDSERV_MATCH_USAGE_PAGE, 0, 0, 0xFF1C, 0, 0}, 1},
        {"generic desktop page, any device", {HIDSERV_MATCH_USAGE_PAGE, 0, 0, 0x0001, 0, 0}, 2},
        {"control page, another usage", {HIDSERV_MATCH_ALL, 0x0C45, 0x7644, 0xFF1C, 0x0001, 0}, 0},
        {"another product", {HIDSERV_MATCH_ALL, 0x0C45, 0x7645, 0xFF1C, 0x0092, 0}, 0},
        {"every device", {0, 0, 0, 0, 0, 0}, 5},
    };
    for (const Case& c : cases) {
        const std::uint32_t check = hidservCheckValue(&c.selector, nullptr, 0, nullptr, 0);
        EXPECT_EQ(e.RequestGetDeviceCount(&c.selector, nullptr, 0, check, nullptr), c.count) << c.what;
        EXPECT_EQ(e.RequestGetDeviceCount(&c.selector, nullptr, 0, check + 1, nullptr), HIDSERV_REFUSED)
            << c.what;
    }
}

// The entries the program binds but does not call today: a status read, a
// feature report, a write to every matching collection.
TEST_F(HidServOverHidapi, StatusReadFeatureReportAndWriteToAllReachTheirCollections)
{
    HidLibrary library;
    const BindOutcome outcome = library.bind(DeviceOptions{}, {binDir()});
    ASSERT_TRUE(outcome.ok) << outcome.message;
    const HidServEntries& e = library.entries();

    const HidServUnitSelector led = selectorOf(HidUnit::Led);
    std::uint8_t status[8] = {0x05};
    std::uint32_t unitId = 0;
    EXPECT_EQ(e.RequestStatusGet(&led, nullptr, 0, status, sizeof status,
                                 hidservCheckValue(&led, nullptr, 0, nullptr, 0), &unitId),
              2);
    EXPECT_EQ(status[0], 0x05);
    EXPECT_EQ(status[1], 0x02);
    EXPECT_NE(unitId, 0u);

    const std::uint8_t feature[3] = {0x05, 0x02, 0x00};
    EXPECT_EQ(e.RequestStatusSetFeature(&led, nullptr, 0, feature, 3,
                                        hidservCheckValue(&led, nullptr, 0, feature, 3), nullptr),
              1);
    ASSERT_EQ(doubleFrames(dbl::Node::Led, dbl::Direction::ToDevice).size(), 1u);
    EXPECT_EQ(doubleFrames(dbl::Node::Led, dbl::Direction::ToDevice)[0].bytes,
              (std::vector<std::uint8_t>{0x05, 0x02, 0x00}));

    // Every collection of the keyboard: only the control and LED collections take output reports.
    const HidServUnitSelector keyboard{HIDSERV_MATCH_VENDOR | HIDSERV_MATCH_PRODUCT, 0x0C45, 0x7644, 0, 0, 0};
    const std::uint8_t report[2] = {0x05, 0x03};
    EXPECT_EQ(e.RequestWrite(&keyboard, nullptr, 0, report, 2,
                             hidservCheckValue(&keyboard, nullptr, 0, report, 2), nullptr),
              2);
    EXPECT_EQ(dbl::ledStatus(), (std::array<std::uint8_t, 2>{0x05, 0x03}));
}

// Command reports go out and come back on the control node with their report
// id first, unchanged by the library; the reply reaches the waiting exchange
// through the library's reader thread.
TEST_F(HidServOverHidapi, CommandReportsTravelWholeWithTheirReportId)
{
    RecordingLog log;
    KeyboardLink link;
    ASSERT_NO_FATAL_FAILURE(open(link, &log));
    SettingsBlock settings{};
    ASSERT_EQ(link.commands().readSettings(settings), CommandOk);
    EXPECT_EQ(settings[kActiveProfileOffset], 0);
    EXPECT_EQ(CommandSet::macroCapacityOf(settings), 8192u);

    const auto sent = doubleFrames(dbl::Node::Control, dbl::Direction::ToDevice);
    const auto answered = doubleFrames(dbl::Node::Control, dbl::Direction::FromDevice);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(answered.size(), 1u);
    for (const auto* frame : {&sent[0], &answered[0]}) {
        ASSERT_EQ(frame->bytes.size(), 64u);
        EXPECT_EQ(frame->bytes[0], CommandReport::kReportId);
        EXPECT_EQ(frame->bytes[CommandReport::kCommandOffset], command::kReadSettings);
    }
    const auto seen = log.frames(HIDSERV_TAG_CONTROL);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].bytes, sent[0].bytes);
    EXPECT_EQ(seen[1].bytes, answered[0].bytes);
    EXPECT_TRUE(doubleFrames(dbl::Node::Consumer, dbl::Direction::ToDevice).empty());
}

// A signal reaching the reader thread interrupts its read; the keyboard must
// not fall silent until it is plugged in again.
TEST_F(HidServOverHidapi, AnInterruptedReadIsRetried)
{
    KeyboardLink link;
    ASSERT_NO_FATAL_FAILURE(open(link));
    SettingsBlock settings{};
    ASSERT_EQ(link.commands().readSettings(settings), CommandOk);
    dbl::interruptReads(3);
    ASSERT_TRUE(eventually([] { return dbl::interruptedReadsLeft() == 0; }));
    EXPECT_EQ(link.commands().readSettings(settings), CommandOk);
    EXPECT_EQ(settings[kActiveProfileOffset], 0);
}

// A reader whose handle died while its node stayed opens the node afresh: no
// change of the nodes will ever tell the watcher to do it.
TEST_F(HidServOverHidapi, AReaderWhoseHandleDiedOpensItsNodeAgain)
{
    KeyboardLink link;
    ASSERT_NO_FATAL_FAILURE(open(link));
    SettingsBlock settings{};
    ASSERT_EQ(link.commands().readSettings(settings), CommandOk);
    const int opened = dbl::calls().open;
    const int scans = dbl::calls().enumerate;
    dbl::breakHandles();
    ASSERT_TRUE(eventually([opened] { return dbl::calls().open > opened; }));
    EXPECT_EQ(link.commands().readSettings(settings), CommandOk);
    EXPECT_EQ(dbl::calls().enumerate, scans) << "no scan was needed";
}

// Without inotify the library looks for devices once a second instead.
TEST_F(HidServOverHidapi, WithoutInotifyKeyboardsAreNoticedByLooking)
{
    dbl::failInotify(true);
    KeyboardLink link;
    ASSERT_NO_FATAL_FAILURE(open(link));
    ASSERT_EQ(link.connection().deviceCount(), 1);
    dbl::unplug();
    ASSERT_TRUE(eventually([&link] { return link.connection().deviceCount() == 0; }));
    dbl::plug();
    ASSERT_TRUE(eventually([&link] { return link.connection().deviceCount() == 1; }));
    SettingsBlock settings{};
    EXPECT_EQ(link.commands().readSettings(settings), CommandOk);
}

TEST_F(HidServOverHidapi, AFailingHidapiInitialisationFailsTheBinding)
{
    dbl::failInit(true);
    KeyboardLink link;
    const BindOutcome outcome = link.open(DeviceOptions{}, {binDir()}, nullptr);
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.message.find("failed to initialise"), std::string::npos) << outcome.message;
    EXPECT_EQ(dbl::calls().init, 1);
    EXPECT_EQ(dbl::openHandles(), 0);
}

// Device presence on the real library: the LED status goes to the LED
// collection, the keyboard's own codes come from the consumer collection, and
// removal and arrival are noticed from the nodes going and coming.
class PresenceOverHidapi : public HidServOverHidapi
{
protected:
    void SetUp() override
    {
        HidServOverHidapi::SetUp();
        ASSERT_NO_FATAL_FAILURE(open(link));
        presence = std::make_unique<DevicePresence>(link, defaults, window);
        presence->startDeviceLink();
        ASSERT_TRUE(eventually([this] { return presence->lastKnownCount() == 1; }));
        presence->waitIdle();
        EXPECT_EQ(window.takeLog(), (std::vector<std::string>{"PROF", "OPEN"}));
    }
    void TearDown() override
    {
        link.connection().close();
        presence.reset();
    }

    std::vector<std::vector<std::uint8_t>> ledWrites() const
    {
        std::vector<std::vector<std::uint8_t>> writes;
        for (const dbl::Frame& f : doubleFrames(dbl::Node::Led, dbl::Direction::ToDevice))
            writes.push_back(f.bytes);
        return writes;
    }

    KeyboardLink link;
    DefaultKeyMap defaults;
    FakeWindow window;
    std::unique_ptr<DevicePresence> presence;
};

TEST_F(PresenceOverHidapi, BankKeyFromTheConsumerCollectionWritesTheLedStatusOnItsOwn)
{
    using Bytes = std::vector<std::vector<std::uint8_t>>;
    EXPECT_EQ(ledWrites(), (Bytes{{0x05, 0x02}}));
    const std::size_t controlFrames = doubleFrames(dbl::Node::Control, dbl::Direction::ToDevice).size();

    dbl::sendConsumerCode(0x02FF);
    ASSERT_TRUE(eventually([this] { return ledWrites().size() == 2; }));
    presence->waitIdle();
    EXPECT_EQ(ledWrites(), (Bytes{{0x05, 0x02}, {0x05, 0x03}}));
    EXPECT_EQ(dbl::ledStatus(), (std::array<std::uint8_t, 2>{0x05, 0x03}));
    EXPECT_EQ(window.takeLog(), (std::vector<std::string>{"LED 1"}));

    dbl::sendConsumerCode(0x0401);
    ASSERT_TRUE(eventually([this] { return !window.takeLog().empty(); }));
    dbl::sendConsumerCode(0x1811);
    ASSERT_TRUE(eventually([this] { return window.trayIcon() == kTrayRecording; }));
    dbl::sendConsumerCode(0x1810);
    ASSERT_TRUE(eventually([this] { return window.trayIcon() == kTrayPresent; }));
    // None of it was a command report, nor taken for one.
    EXPECT_EQ(doubleFrames(dbl::Node::Control, dbl::Direction::ToDevice).size(), controlFrames);
}

TEST_F(PresenceOverHidapi, UnplugAndReplugAreNoticedAndTheKeyboardIsReadAgain)
{
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        dbl::unplug();
        ASSERT_TRUE(eventually([this] { return presence->lastKnownCount() == 0; }));
        presence->waitIdle();
        EXPECT_EQ(window.takeLog(), (std::vector<std::string>{"hide"}));
        EXPECT_EQ(window.trayIcon(), kTrayAbsent);
        EXPECT_EQ(link.connection().deviceCount(), 0);
        SettingsBlock settings{};
        EXPECT_EQ(link.commands().readSettings(settings), CommandNoKeyboard);

        dbl::plug();
        ASSERT_TRUE(eventually([this] { return presence->lastKnownCount() == 1; }));
        presence->waitIdle();
        EXPECT_EQ(window.takeLog(), (std::vector<std::string>{"PROF"}));
        EXPECT_EQ(window.trayIcon(), kTrayPresent);
        EXPECT_EQ(link.commands().readSettings(settings), CommandOk);
    }
}

// Another device coming and going makes the library look again; the keyboard
// neither leaves nor arrives for the program, and its readers go on.
TEST_F(PresenceOverHidapi, AnotherDeviceComingAndGoingLeavesTheKeyboardAlone)
{
    for (const bool plugged : {false, true}) {
        SCOPED_TRACE(plugged ? "plugged" : "pulled out");
        const int scans = dbl::calls().enumerate;
        const int opened = dbl::calls().open;
        dbl::plugOther(plugged);
        ASSERT_TRUE(eventually([scans] { return dbl::calls().enumerate > scans; }));
        presence->waitIdle();
        EXPECT_EQ(window.takeLog(), std::vector<std::string>{});
        EXPECT_EQ(dbl::calls().open, opened) << "the keyboard's handles are kept, with what they hold";
        SettingsBlock settings{};
        EXPECT_EQ(link.commands().readSettings(settings), CommandOk);
    }
}

// Out and back in before the watcher looked: the nodes have the same names,
// the count never changed, but every handle the library held is dead.
TEST_F(PresenceOverHidapi, KeyboardRepluggedWithinOneLookIsUsableAfterIt)
{
    const int scans = dbl::calls().enumerate;
    dbl::unplug();
    dbl::plug();
    ASSERT_TRUE(eventually([scans] { return dbl::calls().enumerate > scans; }));
    SettingsBlock settings{};
    EXPECT_EQ(link.commands().readSettings(settings), CommandOk);
    dbl::sendConsumerCode(0x02FF);
    EXPECT_TRUE(eventually([this] { return ledWrites().size() == 2; }));
}

// udev creates the nodes before it lets the user open them, and may take
// longer than the watcher waits for the folder to be quiet: the keyboard
// arrives for the program when the library can read it, not before.
TEST_F(PresenceOverHidapi, KeyboardArrivesWhenItsNodesCanBeOpened)
{
    dbl::unplug();
    ASSERT_TRUE(eventually([this] { return presence->lastKnownCount() == 0; }));
    presence->waitIdle();
    window.takeLog();

    const int scans = dbl::calls().enumerate;
    dbl::plugWithoutAccess();
    ASSERT_TRUE(eventually([scans] { return dbl::calls().enumerate > scans; }));
    presence->waitIdle();
    EXPECT_EQ(presence->lastKnownCount(), 0);

    dbl::grantAccess();
    ASSERT_TRUE(eventually([this] { return presence->lastKnownCount() == 1; }));
    presence->waitIdle();
    EXPECT_EQ(window.takeLog(), (std::vector<std::string>{"PROF"})) << "the keyboard was read in full";
    EXPECT_EQ(window.trayIcon(), kTrayPresent);
    SettingsBlock settings{};
    EXPECT_EQ(link.commands().readSettings(settings), CommandOk);
}

namespace {

struct Outcome
{
    std::vector<int> statuses;
    std::vector<std::vector<std::uint8_t>> data;
};

// A day's work of the program's command set, in one order.
Outcome runCommandSet(CommandSet& commands)
{
    Outcome o;
    const auto keep = [&o](int status, auto&& bytes) {
        o.statuses.push_back(status);
        o.data.emplace_back(std::begin(bytes), std::end(bytes));
    };
    SettingsBlock settings{};
    keep(commands.readSettings(settings), settings);
    KeyMap map{};
    keep(commands.readDefaultKeyMap(map), map);
    for (int p = 0; p < kProfileCount; ++p)
        keep(commands.readKeyMap(p, map), map);
    std::vector<std::uint8_t> macros(CommandSet::macroCapacityOf(settings));
    keep(commands.readMacroArea(macros), macros);

    o.statuses.push_back(commands.activeProfile());
    o.statuses.push_back(commands.setActiveProfile(2));
    o.statuses.push_back(commands.activeProfile());

    KeyMap edited = builtInDefaultKeyMap();
    edited[7] = 0x2A;
    std::vector<std::uint8_t> written(300);
    for (std::size_t i = 0; i < written.size(); ++i)
        written[i] = std::uint8_t(i * 7 + 1);
    {
        auto sequence = commands.lockSequence();
        commands.beginSession();
        o.statuses.push_back(commands.writeKeyMap(1, edited));
        o.statuses.push_back(commands.writeMacroArea(written));
        commands.endSession();
    }
    keep(commands.readKeyMap(1, map), map);
    std::vector<std::uint8_t> back(written.size());
    keep(commands.readMacroArea(back), back);

    {
        auto sequence = commands.lockSequence();
        commands.beginSession();
        const std::uint8_t rate = 3;
        o.statuses.push_back(commands.writeParams({&rate, 1}, kProfileParamsSize * 1 + kReportRateOffset));
        const std::uint8_t lit = 0x81;
        o.statuses.push_back(commands.writeKeyColours({&lit, 1}, 18 * 2 + 3, 0));
        commands.endSession();
    }
    LightingState lighting;
    o.statuses.push_back(commands.readLightingState(0, KeyColourReading::Read, lighting));
    o.data.emplace_back(lighting.keyColours.begin(), lighting.keyColours.end());
    for (const ProfileParams& params : lighting.params)
        o.data.emplace_back(params.begin(), params.end());

    // Refusals: a profile the keyboard has not (nothing sent), an address
    // outside the parameters (refused three times by the keyboard).
    o.statuses.push_back(commands.readKeyMap(3, map));
    const std::uint8_t one = 1;
    o.statuses.push_back(commands.writeParams({&one, 1}, 0x0400));

    o.statuses.push_back(commands.writeLedStatus(LedStatus{{0x05, 0x03}}));
    // Last: the keyboard restarts into its loader and leaves.
    o.statuses.push_back(commands.enterBootMode());
    return o;
}

} // namespace

// The program's exchanges through the real library on hidapi are the same,
// frame by frame and byte by byte, as through the emulated library.
TEST_F(HidServOverHidapi, CommandSetExchangesMatchTheEmulatedLibraryByteForByte)
{
    RecordingLog emulatedLog;
    Outcome emulated;
    {
        KeyboardLink link;
        const BindOutcome outcome =
            link.open(DeviceOptions{HidLibraryKind::Emulated, {}, HidLogging::Off}, {binDir()}, &emulatedLog);
        ASSERT_TRUE(outcome.ok) << outcome.message;
        emulated = runCommandSet(link.commands());
    }
    RecordingLog hidapiLog;
    Outcome overHidapi;
    {
        KeyboardLink link;
        ASSERT_NO_FATAL_FAILURE(open(link, &hidapiLog));
        overHidapi = runCommandSet(link.commands());
    }

    EXPECT_EQ(overHidapi.statuses, emulated.statuses);
    EXPECT_EQ(overHidapi.data, emulated.data);
    EXPECT_EQ(emulated.statuses.end()[-2], 1) << "the LED status write";
    EXPECT_EQ(emulated.statuses.back(), 1) << "the boot-mode request";
    for (std::uint32_t tag : {HIDSERV_TAG_CONTROL, HIDSERV_TAG_LED, HIDSERV_TAG_CONSUMER}) {
        SCOPED_TRACE(tagName(tag));
        const auto expected = emulatedLog.frames(tag);
        const auto actual = hidapiLog.frames(tag);
        EXPECT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < std::min(actual.size(), expected.size()); ++i)
            ASSERT_EQ(actual[i], expected[i]) << "frame " << i;
    }
    EXPECT_GT(emulatedLog.frames(HIDSERV_TAG_CONTROL).size(), 200u);

    // And the library handed hidapi exactly the program's reports.
    std::vector<std::vector<std::uint8_t>> programSent;
    for (const LoggedFrame& f : hidapiLog.frames(HIDSERV_TAG_CONTROL)) {
        if (f.direction == HidDirection::ToKeyboard)
            programSent.push_back(f.bytes);
    }
    std::vector<std::vector<std::uint8_t>> hidapiGot;
    for (const dbl::Frame& f : doubleFrames(dbl::Node::Control, dbl::Direction::ToDevice))
        hidapiGot.push_back(f.bytes);
    EXPECT_EQ(hidapiGot, programSent);
    ASSERT_FALSE(hidapiGot.empty());
    std::vector<std::uint8_t> bootMode(64, 0);
    bootMode[0] = CommandReport::kReportId;
    bootMode[3] = bootMode[4] = command::kBootMode;
    EXPECT_EQ(hidapiGot.back(), bootMode) << "sent as it is, without a checksum";
}

#else

TEST(HidServOverHidapi, NeedsHidapi)
{
    GTEST_SKIP() << "hidapi was not found when this build was configured: the HidServ library and the "
                    "hidapi stand-in it is tested against were not built";
}

#endif
