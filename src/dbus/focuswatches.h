#pragma once

// The focus watcher of the session (platform::chooseFocusBackend), made but
// not started: the system's own (X11, wlroots, Windows), or one that the
// desktop's integration feeds through the session interface (GNOME's
// extension; KDE's KWin script, which it loads when started). Null for a
// session with nothing to follow. UI thread.

#include "platform/focuswatch.h"

#include <QString>

#include <memory>

namespace tesmarin::dbus {

// moduleFolder: the program's data folder, which holds kwin/focus.js.
std::unique_ptr<platform::FocusWatch>
createFocusWatch(platform::FocusBackend backend, const QString& moduleFolder, QObject* parent = nullptr);

} // namespace tesmarin::dbus
