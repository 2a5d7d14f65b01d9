#include "platform/shell.h"

#include <QFileInfo>
#include <QProcess>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace tesmarin::platform {

bool startProgram(const QString& program, WindowShow show, const QString& workingFolder)
{
    QProcess process;
    process.setProgram(program);
    if (!workingFolder.isEmpty() && QFileInfo(workingFolder).isDir())
        process.setWorkingDirectory(workingFolder);
#ifdef Q_OS_WIN
    if (show == WindowShow::Hidden) {
        process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* arguments) {
            arguments->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
            arguments->startupInfo->wShowWindow = SW_HIDE;
        });
    }
#else
    Q_UNUSED(show);
#endif
    return process.startDetached();
}

void startCompanion(const ModulePaths& paths)
{
    if (QFileInfo(paths.companionPath).isFile())
        startProgram(paths.companionPath, WindowShow::Hidden);
}

QUrl helpPageUrl(const ModulePaths& paths)
{
    return QUrl::fromLocalFile(paths.helpFolder + QStringLiteral("index.html"));
}

QUrl webAddressUrl(const QString& address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return url;
}

} // namespace tesmarin::platform
