#pragma once

// The user-private folder that holds the instance lock and the handshake
// endpoints of the running instances.

#include <QString>

namespace tesmarin::platform {

// userRuntimeFolderPath() (platform/runtimefolderpath.h) with a trailing
// separator; empty when there is none.
QString userRuntimeFolder();

// The local-socket name of the handshake endpoint of process pid; empty when
// no private place for it exists.
QString handshakeEndpointName(qint64 pid);

// Whether process pid has its handshake endpoint open (it answers handshakes).
bool handshakeEndpointExists(qint64 pid);

} // namespace tesmarin::platform
