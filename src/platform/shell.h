#pragma once

// Starting other programs and naming what the desktop should open. Opening a
// URL needs Qt Gui: the GUI program does it with shellopen.h.

#include "platform/paths.h"

#include <QString>
#include <QUrl>

#include <cstdint>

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

// The desktop's on-screen keyboard: Windows' own, elsewhere the first of the
// common ones found on the PATH; empty when there is none.
QString onScreenKeyboardProgram();
// Starts it; false when there is none or it cannot be started.
bool startOnScreenKeyboard();

// The language of Help/index.html; each other language's page, where there
// is one, is Help/index_XXXX.html with its language id in hexadecimal
// (index_0804.html).
constexpr std::uint16_t kHelpFallbackLanguage = 0x0409;

// The help page of the language in the module folder's Help folder;
// index.html when that language has no page of its own.
QUrl helpPageUrl(const ModulePaths& paths, std::uint16_t languageId = kHelpFallbackLanguage);

// A link address from the skin as a URL to open: only http and https
// addresses are opened; anything else gives an empty URL, so a link can never
// start a program or open a local file.
QUrl webAddressUrl(const QString& address);

} // namespace tesmarin::platform
