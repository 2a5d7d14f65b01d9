// Binding the HID service libraries as the programs do: by name, at run time.

#include "buildpaths.h"
#include "device/keyboardlink.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace tesmarin::device;
namespace fs = std::filesystem;

namespace {

// The stand-in HID libraries this build made.
fs::path fakeHidFolder()
{
    return fs::path(tesmarin::test::build::buildFolder()) / "tests" / "fakehid";
}

fs::path binDir()
{
    // Unset, the search folder is an empty path, which is still passed as the one folder to
    // search.
    const char* dir = std::getenv("TESMARIN_BIN_DIR");
    return dir ? fs::path(dir) : fs::path();
}

fs::path tempFile(const std::string& name)
{
    // The name carries the run's gtest random seed, so runs that share the temporary directory get
    // different names; within one run each test passes its own `name`.
    return fs::temp_directory_path() /
           ("tesmarin-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" + name);
}

// A keyboard of ours on this machine's bus, which the "no keyboard" checks must not meet.
bool keyboardAttached()
{
    std::error_code error;
    // With the error_code overload a missing or unreadable sysfs folder gives an empty range, so
    // the function returns false instead of throwing.
    for (const auto& entry : fs::directory_iterator("/sys/bus/hid/devices", error)) {
        // Any entry whose name contains this string counts as attached, and the checks that expect
        // no keyboard are skipped.
        if (entry.path().filename().string().find(":0C45:7644.") != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

TEST(Binding, EmulatedLibraryServesTheKeyboardAndKeepsItsStateFile)
{
    const fs::path state = tempFile("state.json");
    // A state file left by an earlier run would change the starting state; without one the
    // keyboard starts at factory defaults, active profile 0.
    fs::remove(state);
    {
        // The inner scope ends this link before the state file is checked, so the second link
        // below reads only what the first one left on disk.
        KeyboardLink link;
        const BindOutcome outcome =
            link.open(DeviceOptions{HidLibraryKind::Emulated, state.string(), HidLogging::Off}, {binDir()});
        ASSERT_TRUE(outcome.ok) << outcome.message;
        EXPECT_EQ(link.connection().deviceCount(), 1);
        EXPECT_EQ(link.commands().activeProfile(), 0);
        EXPECT_EQ(link.commands().setActiveProfile(2), CommandOk);
    }
    ASSERT_TRUE(fs::exists(state));
    KeyboardLink again;
    ASSERT_TRUE(
        again.open(DeviceOptions{HidLibraryKind::Emulated, state.string(), HidLogging::Off}, {binDir()}).ok);
    // Profile 2 set through the first link comes back through a new link, so the choice lives in
    // the state file.
    EXPECT_EQ(again.commands().activeProfile(), 2);
    fs::remove(state);
}

TEST(Binding, UnreadableStateFileStopsTheEmulatedKeyboardWithItsReason)
{
    const fs::path state = tempFile("broken.json");
    // Valid JSON in which "keyMaps" holds a number, so opening must fail on that key; the message
    // has to name the key in quotes.
    std::ofstream(state) << "{\"keyMaps\": 5}";
    KeyboardLink link;
    const BindOutcome outcome =
        link.open(DeviceOptions{HidLibraryKind::Emulated, state.string(), HidLogging::Off}, {binDir()});
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.message.find("the emulated keyboard cannot start"), std::string::npos)
        << outcome.message;
    EXPECT_NE(outcome.message.find("\"keyMaps\""), std::string::npos) << outcome.message;
    fs::remove(state);
}

TEST(Binding, MissingLibraryNamesWhatIsMissingAndWhere)
{
    const fs::path empty = tempFile("empty-dir");
    fs::create_directories(empty);
    HidLibrary library;
    // Default options look for libHidServ.so, as the expected message shows, and the error must
    // name the folder that was searched.
    const BindOutcome outcome = library.bind(DeviceOptions{}, {empty});
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.message.find("libHidServ.so is missing"), std::string::npos) << outcome.message;
    EXPECT_NE(outcome.message.find(empty.string()), std::string::npos) << outcome.message;
    fs::remove_all(empty);
}

TEST(Binding, LibraryLackingAnEntryOrFailingToStartIsNotBound)
{
    HidLibrary incomplete;
    BindOutcome outcome = incomplete.bind(DeviceOptions{}, {fakeHidFolder() / "incomplete"});
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.message.find("has no entry 'RequestStatusSetFeature'"), std::string::npos)
        << outcome.message;

    HidLibrary failing;
    outcome = failing.bind(DeviceOptions{}, {fakeHidFolder() / "initfails"});
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.message.find("failed to initialise (Init returned 0)"), std::string::npos)
        << outcome.message;
}

TEST(Binding, LaterSearchFolderIsUsedWhenTheFirstLacksTheLibrary)
{
    const fs::path empty = tempFile("first");
    fs::create_directories(empty);
    HidLibrary library;
    // Folders are tried in order: the empty first one is passed over and the library in binDir()
    // is bound.
    const BindOutcome outcome =
        library.bind(DeviceOptions{HidLibraryKind::Emulated, {}, HidLogging::Off}, {empty, binDir()});
    EXPECT_TRUE(outcome.ok) << outcome.message;
    fs::remove_all(empty);
}

#ifdef TESMARIN_HAVE_HIDSERV
// The real library on this machine: it starts, enumerates, and refuses bad check values.
TEST(Binding, HidapiLibraryStartsAndFindsNoKeyboard)
{
    if (keyboardAttached())
        GTEST_SKIP() << "a keyboard is attached";
    HidLibrary library;
    const BindOutcome outcome = library.bind(DeviceOptions{}, {binDir()});
    ASSERT_TRUE(outcome.ok) << outcome.message;
    const HidServEntries& e = library.entries();

    const HidServUnitSelector control = selectorOf(HidUnit::Control);
    // The check value covers the selector, the callback, the tag and the data with its length;
    // here all but the selector are empty, and the value plus one must be refused.
    const std::uint32_t check = hidservCheckValue(&control, nullptr, 0, nullptr, 0);
    EXPECT_EQ(e.RequestGetDeviceCount(&control, nullptr, 0, check, nullptr), 0);
    EXPECT_EQ(e.RequestGetDeviceCount(&control, nullptr, 0, check + 1, nullptr), HIDSERV_REFUSED);

    const CommandReport report(command::kReadSettings, 48, 0);
    // The report is sent as 64 bytes and the check covers those bytes; flipping its lowest bit
    // must make the library refuse the write.
    const std::uint32_t writeCheck = hidservCheckValue(&control, nullptr, 0, report.bytes().data(), 64);
    EXPECT_EQ(e.RequestWriteOne(&control, nullptr, 0, report.bytes().data(), 64, writeCheck, nullptr), 0);
    EXPECT_EQ(e.RequestWriteOne(&control, nullptr, 0, report.bytes().data(), 64, writeCheck ^ 1, nullptr),
              HIDSERV_REFUSED);

    std::uint32_t unitId = 0;
    const std::uint32_t readCheck =
        hidservCheckValue(&control, &HidConnection::onLibraryEvent, HIDSERV_TAG_CONTROL, nullptr, 0);
    // A standing read is accepted with 1 and reports its unit id through the last argument.
    EXPECT_EQ(
        e.RequestAsyncRead(&control, &HidConnection::onLibraryEvent, HIDSERV_TAG_CONTROL, readCheck, &unitId),
        1);
    EXPECT_NE(unitId, 0u);
    EXPECT_EQ(e.DeleteRequestFromUnitId(unitId), 1);
    // The request was already deleted, so a second delete finds nothing and returns 0.
    EXPECT_EQ(e.DeleteRequestFromUnitId(unitId), 0);

    const std::uint8_t led[2] = {0x05, 0x02};
    const HidServUnitSelector ledUnit = selectorOf(HidUnit::Led);
    // The LED write goes to a different unit and is checked over its own two data bytes; it
    // returns 0 here, with no keyboard attached.
    EXPECT_EQ(e.RequestStatusWrite(&ledUnit, nullptr, 0, led, 2,
                                   hidservCheckValue(&ledUnit, nullptr, 0, led, 2), &unitId),
              0);
}

TEST(Binding, ProgramOverTheHidapiLibraryReportsNoKeyboard)
{
    if (keyboardAttached())
        GTEST_SKIP() << "a keyboard is attached";
    KeyboardLink link;
    const BindOutcome outcome = link.open(DeviceOptions{}, {binDir()});
    ASSERT_TRUE(outcome.ok) << outcome.message;
    // Over the real library with nothing attached, each call answers in its own way: a count of 0,
    // CommandNoKeyboard, -1 for the profile and 0 from enterBootMode.
    EXPECT_EQ(link.connection().deviceCount(), 0);
    SettingsBlock settings{};
    EXPECT_EQ(link.commands().readSettings(settings), CommandNoKeyboard);
    EXPECT_EQ(link.commands().activeProfile(), -1);
    EXPECT_EQ(link.commands().enterBootMode(), 0);
}
#endif
