/*
 * Starts programs detached, picks an on-screen keyboard, and turns a help language or a skin link
 * into a URL to open. startCompanion and startOnScreenKeyboard both go through startProgram, while
 * the URL functions only check files and schemes and open nothing themselves.
 */
#include "platform/shell.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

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
        // The modifier changes the startup information just before the process is created, asking
        // for its first window to start hidden.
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

QString onScreenKeyboardProgram()
{
#ifdef Q_OS_WIN
    return QStringLiteral("osk.exe");
#else
    // The first of these names found on the PATH wins, so the list's order is the order of
    // preference.
    for (const char* name : {"onboard", "florence", "squeekboard", "matchbox-keyboard", "xvkbd", "kvkbd"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path;
    }
    return {};
#endif
}

bool startOnScreenKeyboard()
{
    const QString program = onScreenKeyboardProgram();
    return !program.isEmpty() && startProgram(program);
}

QUrl helpPageUrl(const ModulePaths& paths, std::uint16_t languageId)
{
    if (languageId != kHelpFallbackLanguage) {
        // The id becomes four upper-case hexadecimal digits: 0x804 gives 0804, so the page looked
        // for is index_0804.html.
        const QString id = QStringLiteral("%1").arg(languageId, 4, 16, QLatin1Char('0')).toUpper();
        const QString page = paths.helpFolder + QStringLiteral("index_%1.html").arg(id);
        if (QFileInfo(page).isFile())
            return QUrl::fromLocalFile(page);
    }
    return QUrl::fromLocalFile(paths.helpFolder + QStringLiteral("index.html"));
}

QUrl webAddressUrl(const QString& address)
{
    // StrictMode rejects addresses with invalid characters instead of correcting them; a missing
    // host, or a scheme other than http or https compared in lower case, gives an empty URL.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return url;
}

} // namespace tesmarin::platform
