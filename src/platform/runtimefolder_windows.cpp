#include "platform/runtimefolder.h"

namespace tesmarin::platform {

QString userRuntimeFolder()
{
    return {};
}

// Pipes are created with access for the current user only (see handshake.cpp).
QString handshakeEndpointName(qint64 pid)
{
    return QStringLiteral("tesmarin-%1").arg(pid);
}

} // namespace tesmarin::platform
