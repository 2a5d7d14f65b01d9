#pragma once

// Starting other programs and naming what the desktop should open. Opening a
// URL needs Qt Gui: the GUI program does it with shellopen.h.

#include "platform/paths.h"

#include <QString>
#include <QUrl>

namespace tesmarin::platform {

enum class WindowShow
{
    Normal,
    Hidden, // Windows: the program's first window starts hidden; elsewhere no difference
};

// Starts program on its own (detached), without arguments, in workingFolder
// when that is an existing folder, else in the current folder. False when it
// cannot be started.
bool startProgram(const QString& program, WindowShow show = WindowShow::Normal,
                  const QString& workingFolder = {});

// Starts the companion beside the executable, hidden, when it is there. Its
// outcome changes nothing for the caller and is not reported.
void startCompanion(const ModulePaths& paths);

// The help page, Help/index.html in the module folder.
QUrl helpPageUrl(const ModulePaths& paths);

// A link address from the skin as a URL to open: only http and https
// addresses are opened; anything else gives an empty URL, so a link can never
// start a program or open a local file.
QUrl webAddressUrl(const QString& address);

} // namespace tesmarin::platform
