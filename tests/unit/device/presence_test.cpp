/*
 * Drives DevicePresence against an emulated keyboard and a fake window whose log records window
 * calls as strings. On arrival, presence reads the keyboard's default key map and macro capacity,
 * loads a profile ("PROF"), opens the window once ("OPEN") and sets the tray icon. Removal hides
 * the window and clears the active profile. Each case starts the link, lets background work
 * settle, then compares the log, the tray icon and keyboard memory.
 */
#include "device/emulatedlink.h"
#include "device/fakewindow.h"
#include "device/presence.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace tesmarin;
using namespace tesmarin::device;
using emulator::MemoryArea;
using testsupport::EmulatedLink;
using testsupport::FakeWindow;

namespace {

struct Presence : ::testing::Test
{
    // Waits for the emulated service first and then for presence, so whatever the service
    // delivered has been handled before anything is checked.
    void settle()
    {
        k.service.waitIdle();
        presence.waitIdle();
    }
    // Copies the emulated keyboard's two LED status bytes into a vector so they compare against a
    // list.
    std::vector<std::uint8_t> ledStatus() const
    {
        const LedStatus status = k.keyboard.memory().ledStatus;
        return {status.bytes.begin(), status.bytes.end()};
    }

    EmulatedLink k;
    DefaultKeyMap defaults;
    FakeWindow window;
    // Declared last, presence is built after the link, key map and window it is given, and is
    // destroyed before them.
    DevicePresence presence{k.link, defaults, window};
};

} // namespace

TEST_F(Presence, FirstArrivalReadsTheKeyboardThenOpensTheWindow)
{
    KeyMap own = builtInDefaultKeyMap();
    // Changing one byte makes the keyboard's map differ from the built-in one, so a match below
    // proves the map was read.
    own[0] = 0x07;
    k.keyboard.setArea(MemoryArea::DefaultKeyMap, own);
    auto settings = k.keyboard.area(MemoryArea::Settings);
    // A capacity of 10 shows up below as 1280 bytes, 128 per unit; the factory value 64 gives
    // 8192.
    settings[kMacroCapacityOffset] = 10;
    k.keyboard.setArea(MemoryArea::Settings, settings);

    presence.startDeviceLink();
    settle();
    EXPECT_EQ(window.takeLog(), (std::vector<std::string>{"PROF", "OPEN"}));
    EXPECT_EQ(window.trayIcon(), kTrayPresent);
    EXPECT_EQ(defaults.keyMap(), own);
    EXPECT_EQ(k.commands().macroCapacity(), 1280u);
    EXPECT_EQ(presence.lastKnownCount(), 1);
    EXPECT_EQ(ledStatus(), (std::vector<std::uint8_t>{0x05, 0x02}));

    // The same count again does nothing, not even a read.
    k.keyboard.clearRequests();
    // A count equal to lastKnownCount does nothing: it sends no request to the keyboard and makes
    // no window call.
    presence.handleDeviceCount(1);
    EXPECT_TRUE(k.received().empty());
    EXPECT_TRUE(window.takeLog().empty());
}

TEST_F(Presence, AnUnreadableDefaultMapKeepsTheOldOneAndSaysSo)
{
    // Three refusals use up every try, so the default map read fails. The prompt comes before the
    // profile loads, and the built-in map stays.
    k.service.setFaults({.refusals = 3, .refusedCommand = command::kReadDefaultKeyMap});
    presence.startDeviceLink();
    settle();
    EXPECT_EQ(window.takeLog(), (std::vector<std::string>{"MAIN_DEFAULT_MATRIX_PROMPT", "PROF", "OPEN"}));
    EXPECT_EQ(defaults.keyMap(), builtInDefaultKeyMap());
    EXPECT_EQ(k.commands().macroCapacity(), 8192u);
}

TEST_F(Presence, UnplugHidesTheWindowAndForgetsTheActiveProfile)
{
    presence.startDeviceLink();
    settle();
    ASSERT_EQ(k.commands().activeProfile(), 0);
    window.takeLog();

    k.service.unplug();
    settle();
    EXPECT_EQ(window.takeLog(), std::vector<std::string>{"hide"});
    EXPECT_EQ(window.trayIcon(), kTrayAbsent);
    EXPECT_EQ(presence.lastKnownCount(), 0);
    EXPECT_EQ(k.commands().activeProfile(), -1); // asked, and no keyboard answered

    // Back again: read and loaded, but the window opens only once.
    k.service.plug();
    settle();
    EXPECT_EQ(window.takeLog(), std::vector<std::string>{"PROF"});
    EXPECT_EQ(window.trayIcon(), kTrayPresent);
}

TEST_F(Presence, StartingWithoutAKeyboardNeverOpensTheWindow)
{
    k.service.unplug();
    k.service.waitIdle();
    presence.startDeviceLink();
    settle();
    // With no keyboard the window stays suppressed, yet the open request is remembered.
    EXPECT_TRUE(window.suppressed);
    EXPECT_TRUE(presence.isOpenRequested());
    EXPECT_TRUE(window.takeLog().empty());
    EXPECT_EQ(window.trayIcon(), kTrayAbsent);

    k.service.plug();
    settle();
    // Plugging in reads the default map and loads the profile, and the log shows no OPEN.
    EXPECT_EQ(window.takeLog(), std::vector<std::string>{"PROF"});
    EXPECT_FALSE(k.received(command::kReadDefaultKeyMap).empty());
    EXPECT_EQ(window.trayIcon(), kTrayPresent);
}

TEST_F(Presence, AttachWaitsForTheWindowsInitialisation)
{
    window.initialised = false;
    presence.startDeviceLink();
    k.service.waitIdle();
    // While the window is uninitialised the profile loads, but opening and the tray icon wait. The
    // sleep gives presence time to open early if it did not wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(window.takeLog(), std::vector<std::string>{"PROF"});
    EXPECT_EQ(window.trayIcon(), kTrayAbsent);
    window.initialised = true;
    settle();
    EXPECT_EQ(window.takeLog(), std::vector<std::string>{"OPEN"});
    EXPECT_EQ(window.trayIcon(), kTrayPresent);
}

TEST_F(Presence, BankKeyTogglesTheLedStatus)
{
    presence.startDeviceLink();
    settle();
    window.takeLog();
    k.service.injectConsumerEvent(consumercode::kBankToggle);
    settle();
    // The bank key flips the low bit of the second LED byte, 0x02 to 0x03 and back, and each
    // change is logged as LED with the new bank.
    EXPECT_EQ(ledStatus(), (std::vector<std::uint8_t>{0x05, 0x03}));
    EXPECT_EQ(presence.ledStatus().bank(), 1);
    k.service.injectConsumerEvent(consumercode::kBankToggle);
    settle();
    EXPECT_EQ(ledStatus(), (std::vector<std::uint8_t>{0x05, 0x02}));
    EXPECT_EQ(window.takeLog(), (std::vector<std::string>{"LED 1", "LED 0"}));
}

TEST_F(Presence, RecordingOnThenOffEndsPresent)
{
    presence.startDeviceLink();
    settle();
    window.takeLog();
    k.service.injectConsumerEvent(consumercode::kRecordingOn);
    settle();
    EXPECT_EQ(window.trayIcon(), kTrayRecording);
    // Twenty quick on/off pairs must end on the last event, off, leaving the present icon.
    for (int i = 0; i < 20; ++i) {
        k.service.injectConsumerEvent(consumercode::kRecordingOn);
        k.service.injectConsumerEvent(consumercode::kRecordingOff);
    }
    settle();
    EXPECT_EQ(window.trayIcon(), kTrayPresent);
}

TEST_F(Presence, LightingChangeRequestsARefreshAndOtherCodesAreIgnored)
{
    presence.startDeviceLink();
    settle();
    window.takeLog();
    k.keyboard.clearRequests();
    // Of these four codes only one reaches the window, as a request for timer 1051, and none sends
    // anything to the keyboard.
    for (std::uint16_t code : {0x1801, 0x1804, 0x0401, 0x1234})
        k.service.injectConsumerEvent(code);
    settle();
    EXPECT_EQ(window.takeLog(), std::vector<std::string>{"timer 1051"});
    EXPECT_TRUE(k.received().empty());
    EXPECT_EQ(window.trayIcon(), kTrayPresent);
}
