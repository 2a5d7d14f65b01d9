/*
 * Turns the arguments after the program name into start switches: each argument equal to "/Kill"
 * or "/Start" in any case adds one, in order, and repeats are kept.
 */
#include "platform/commandline.h"

namespace tesmarin::platform {

std::vector<StartSwitch> startSwitches(const QStringList& argumentsAfterProgramName)
{
    std::vector<StartSwitch> switches;
    for (const QString& argument : argumentsAfterProgramName) {
        if (argument.compare(QLatin1String("/Kill"), Qt::CaseInsensitive) == 0)
            switches.push_back(StartSwitch::Kill);
        else if (argument.compare(QLatin1String("/Start"), Qt::CaseInsensitive) == 0)
            switches.push_back(StartSwitch::Start);
    }
    return switches;
}

} // namespace tesmarin::platform
