#pragma once

// Opening pages and links with the desktop's handler. Header-only because it
// needs Qt Gui, which the platform library does not link: only the GUI
// program, which has a QGuiApplication, includes this.

#include "platform/shell.h"

#include <QDesktopServices>

namespace tesmarin::platform {

// Failures are not reported to the user: the result is for logging.
inline bool openHelpPage(const ModulePaths& paths)
{
    return QDesktopServices::openUrl(helpPageUrl(paths));
}

inline bool openWebAddress(const QString& address)
{
    const QUrl url = webAddressUrl(address);
    return !url.isEmpty() && QDesktopServices::openUrl(url);
}

} // namespace tesmarin::platform
