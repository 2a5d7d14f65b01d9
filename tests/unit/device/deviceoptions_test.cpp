/*
 * Checks how device options are read from command-line arguments and from the emulation variable,
 * and that a later argument replaces what the variable set. Each argument gets one of three
 * answers: taken; invalid, for a device option misspelled or given a value it does not accept; or
 * not a device option, so the caller can handle it elsewhere.
 */
#include "device/deviceoptions.h"

#include <gtest/gtest.h>

using namespace tesmarin::device;

TEST(DeviceOptions, CommandLineOptions)
{
    DeviceOptions options;
    EXPECT_EQ(takeDeviceOption("--emulate", options), OptionMatch::Taken);
    EXPECT_EQ(options.library, HidLibraryKind::Emulated);
    // A bare --emulate selects the emulated keyboard but names no state file.
    EXPECT_TRUE(options.stateFile.empty());

    // Everything after the equals sign is the path, spaces included.
    EXPECT_EQ(takeDeviceOption("--emulate=/tmp/k b.json", options), OptionMatch::Taken);
    EXPECT_EQ(options.stateFile, "/tmp/k b.json");

    EXPECT_EQ(takeDeviceOption("--log-hid", options), OptionMatch::Taken);
    EXPECT_EQ(options.logging, HidLogging::On);

    EXPECT_EQ(takeDeviceOption("--log-hid=yes", options), OptionMatch::Invalid);
    // A longer spelling of --emulate is reported as invalid rather than passed on as a foreign
    // argument.
    EXPECT_EQ(takeDeviceOption("--emulated", options), OptionMatch::Invalid);
    EXPECT_EQ(takeDeviceOption("--json", options), OptionMatch::NotDeviceOption);
    EXPECT_EQ(takeDeviceOption("status", options), OptionMatch::NotDeviceOption);
}

TEST(DeviceOptions, EmulateVariableSelectsTheEmulatedKeyboardOnlyWhenSet)
{
    struct Case
    {
        const char* value;
        HidLibraryKind library;
        const char* stateFile;
    };
    // Unset, empty and "0" keep the real library; "1" switches emulation on without a file, and a
    // path both switches it on and names the state file.
    const Case cases[] = {
        {nullptr, HidLibraryKind::Real, ""},
        {"", HidLibraryKind::Real, ""},
        {"0", HidLibraryKind::Real, ""},
        {"1", HidLibraryKind::Emulated, ""},
        {"/home/u/kb.json", HidLibraryKind::Emulated, "/home/u/kb.json"},
    };
    for (const Case& c : cases) {
        DeviceOptions options;
        applyEmulateVariable(c.value, options);
        // The streamed text names the failing case, printing a null value as unset.
        EXPECT_EQ(options.library, c.library) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(options.stateFile, c.stateFile);
    }
}

TEST(DeviceOptions, CommandLineOverridesTheVariable)
{
    DeviceOptions options;
    applyEmulateVariable("/a.json", options);
    ASSERT_EQ(takeDeviceOption("--emulate=/b.json", options), OptionMatch::Taken);
    EXPECT_EQ(options.stateFile, "/b.json");
}
