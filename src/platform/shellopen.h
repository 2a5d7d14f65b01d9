#pragma once

// Opening pages and links with the desktop's handler. Header-only because it
// needs Qt Gui, which the platform library does not link: only the GUI
// program, which has a QGuiApplication, includes this.

#include "platform/shell.h"

#include <QDesktopServices>

namespace tesmarin::platform {

// The help page in the language languageId (helpPageUrl), for every window's
// Help button and F1. Failures are not reported to the user: the result is
// for logging.
inline bool openHelpPage(const ModulePaths& paths, std::uint16_t languageId = kHelpFallbackLanguage)
{
    return QDesktopServices::openUrl(helpPageUrl(paths, languageId));
}

inline bool openWebAddress(const QString& address)
{
    const QUrl url = webAddressUrl(address);
    return !url.isEmpty() && QDesktopServices::openUrl(url);
}

} // namespace tesmarin::platform
