#pragma once

// The program's start switches: "/Kill" ends a running instance, "/Start"
// keeps the window from opening by itself when the keyboard arrives.

#include <QStringList>

#include <vector>

namespace tesmarin::platform {

enum class StartSwitch
{
    Kill,
    Start,
};

// The switches among the arguments after the program name, in the order
// given. Each argument must be a whole switch, compared without regard to
// case; anything else is ignored.
std::vector<StartSwitch> startSwitches(const QStringList& argumentsAfterProgramName);

} // namespace tesmarin::platform
