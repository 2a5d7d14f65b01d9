#pragma once

// The user-private folder that holds the instance lock and the handshake
// endpoints of the running instances.

#include <QString>

namespace tesmarin::platform {

// A folder only this user can enter, with a trailing separator: $XDG_RUNTIME_DIR
// when it is owned by this user and closed to everyone else, else
// <temp>/tesmarin-<uid> (created with mode 0700, refused when it is not ours
// or not private). Empty when no such folder can be had, and on Windows, whose
// named objects and pipes need no folder.
QString userRuntimeFolder();

// The local-socket name of the handshake endpoint of process pid; empty when
// no private place for it exists.
QString handshakeEndpointName(qint64 pid);

} // namespace tesmarin::platform
