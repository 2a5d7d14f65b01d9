/*
 * Names each process's handshake endpoint as tesmarin-<pid> inside the user's private runtime
 * folder, and checks for it by whether that path exists; when no folder can be had, names are
 * empty and no endpoint is reported.
 */
#include "platform/runtimefolder.h"

#include "platform/runtimefolderpath.h"

#include <QFile>
#include <QFileInfo>

namespace tesmarin::platform {

QString userRuntimeFolder()
{
    const std::filesystem::path folder = userRuntimeFolderPath();
    return folder.empty() ? QString() : QFile::decodeName(folder.c_str()) + QLatin1Char('/');
}

QString handshakeEndpointName(qint64 pid)
{
    const QString folder = userRuntimeFolder();
    if (folder.isEmpty())
        return {};
    return folder + QStringLiteral("tesmarin-%1").arg(pid);
}

bool handshakeEndpointExists(qint64 pid)
{
    const QString name = handshakeEndpointName(pid);
    return !name.isEmpty() && QFileInfo::exists(name);
}

} // namespace tesmarin::platform
