#include "platform/runtimefolder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace tesmarin::platform {

namespace {

bool isPrivateFolder(const struct stat& info)
{
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

} // namespace

QString userRuntimeFolder()
{
    // The session's runtime folder may be reached through a link; what counts
    // is the folder it leads to.
    const QByteArray session = qgetenv("XDG_RUNTIME_DIR");
    struct stat info
    {
    };
    if (session.startsWith('/') && ::stat(session.constData(), &info) == 0 && isPrivateFolder(info))
        return QFile::decodeName(session) + QLatin1Char('/');

    // In the shared temporary folder the name may already be taken by someone
    // else: a link or a folder of another user is refused, never followed.
    const QByteArray fallback =
        QFile::encodeName(QDir::tempPath()) + "/tesmarin-" + QByteArray::number(qulonglong(geteuid()));
    if (::mkdir(fallback.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    if (::lstat(fallback.constData(), &info) != 0 || !isPrivateFolder(info))
        return {};
    return QFile::decodeName(fallback) + QLatin1Char('/');
}

QString handshakeEndpointName(qint64 pid)
{
    const QString folder = userRuntimeFolder();
    if (folder.isEmpty())
        return {};
    return folder + QStringLiteral("tesmarin-%1").arg(pid);
}

} // namespace tesmarin::platform
