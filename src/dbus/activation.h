#pragma once

// A second start of the program hands its activation token to the running
// one: on Wayland the compositor lets a window come to the front only for
// the token the launcher gave the new process (XDG_ACTIVATION_TOKEN), so the
// running program needs that token to raise its window. The OPEN handshake
// carries no token; it stays for peers that use it.

#include <QString>

namespace tesmarin::dbus {

// The token the launcher gave this process, taken before Qt uses it up:
// Wayland's XDG_ACTIVATION_TOKEN, else X11's DESKTOP_STARTUP_ID; empty for none.
QString launcherActivationToken();

// Asks the program serving the session interface to show its window with
// the token (Manager.Activate). False when no program serves it or it did
// not answer.
bool activateRunningProgram(const QString& token);

} // namespace tesmarin::dbus
