/*
 * Checks that startSwitches maps arguments to StartSwitch values. Only an argument that is exactly
 * /start or /kill, in any case, counts; switches come out in order, with duplicates kept.
 */
#include "platform/commandline.h"

#include <gtest/gtest.h>

using namespace tesmarin::platform;

namespace {

// An argument list paired with the switches expected from it.
struct Case
{
    QStringList arguments;
    std::vector<StartSwitch> expected;
};

TEST(StartSwitches, WholeArgumentsWithoutRegardToCaseInOrder)
{
    const std::vector<Case> cases{
        {{"/start"}, {StartSwitch::Start}},
        {{"/KILL"}, {StartSwitch::Kill}},
        {{"/Start2"}, {}},
        {{"-Start"}, {}},
        {{"Start"}, {}},
        {{"/Kill", "/Start"}, {StartSwitch::Kill, StartSwitch::Start}},
        {{"/Start", "--emulate", "/kIlL"}, {StartSwitch::Start, StartSwitch::Kill}},
        // One argument holding both words is neither switch.
        {{"/Kill /Start"}, {}},
        {{" /Start"}, {}},
        {{"/Kill", "/Kill"}, {StartSwitch::Kill, StartSwitch::Kill}},
        {{}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(startSwitches(c.arguments), c.expected) << c.arguments.join(QLatin1Char('|')).toStdString();
}

} // namespace
