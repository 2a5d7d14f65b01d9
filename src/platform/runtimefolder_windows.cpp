#include "platform/runtimefolder.h"

#include <windows.h>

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

// A pipe that exists but is busy still exists: only "not found" says no.
bool handshakeEndpointExists(qint64 pid)
{
    const std::wstring path = (QStringLiteral("\\\\.\\pipe\\") + handshakeEndpointName(pid)).toStdWString();
    return ::WaitNamedPipeW(path.c_str(), 1) || ::GetLastError() != ERROR_FILE_NOT_FOUND;
}

} // namespace tesmarin::platform
