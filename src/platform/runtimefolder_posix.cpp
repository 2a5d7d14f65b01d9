#include "platform/runtimefolder.h"

#include "platform/runtimefolderpath.h"

#include <QFile>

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

} // namespace tesmarin::platform
