/*
 * Derives every program path from the executable's location. modulePathsFor() first picks the
 * module folder. It then builds folder paths through folderPath(), which cleans them, uses native
 * separators and adds a trailing separator, and file paths through filePath(), which adds none.
 * modulePaths() passes it the running executable, and documentsFolder() puts the system's
 * Documents location into the same folder form.
 */
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <array>

namespace tesmarin::platform {

namespace {

#ifdef Q_OS_WIN
constexpr char kCompanionFileName[] = "ViRireri.exe";
#else
constexpr char kCompanionFileName[] = "ViRireri";
#endif

// The files that mark a folder as the module folder.
constexpr std::array kModuleFolderMarks{"Skins", "Lang0409.ini", "Lang0404.ini", "Lang0804.ini"};

QString folderPath(const QString& path)
{
    // On Windows, "C:/a/../b" becomes "C:\b\"; on POSIX, "/opt/x/../share" becomes "/opt/share/".
    return QDir::toNativeSeparators(QDir::cleanPath(path)) + QDir::separator();
}

QString filePath(const QString& path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

// Any single mark is enough, and each is looked up relative to the folder.
bool holdsProgramFiles(const QDir& folder)
{
    for (const char* mark : kModuleFolderMarks) {
        if (folder.exists(QString::fromLatin1(mark)))
            return true;
    }
    return false;
}

} // namespace

ModulePaths modulePathsFor(const QString& executablePath)
{
    const QFileInfo executable(executablePath);
    // absoluteDir() resolves a relative executablePath against the current folder.
    const QDir executableDir = executable.absoluteDir();
    // An installed executable lives in <prefix>/bin and its files in <prefix>/share/tesmarin.
    const QString moduleDir =
        holdsProgramFiles(executableDir)
            ? executableDir.absolutePath()
            : executableDir.absoluteFilePath(QStringLiteral(TESMARIN_RELATIVE_DATA_DIR));

    // moduleDir may still hold ".." segments from the relative data folder; folderPath() removes
    // them through cleanPath.
    ModulePaths paths;
    paths.executableFolder = folderPath(executableDir.absolutePath());
    paths.moduleFolder = folderPath(moduleDir);
    paths.moduleFileName = executable.fileName();
    paths.helpFolder = folderPath(moduleDir + QStringLiteral("/Help"));
    paths.skinFolder = folderPath(moduleDir + QStringLiteral("/Skins"));
    // skinFolder already ends with a separator, so a skin file's name is simply appended to it.
    const auto skinFile = [&](const char* name) { return paths.skinFolder + QString::fromLatin1(name); };
    paths.mainSkinFile = skinFile("Main.ini");
    paths.profileSkinFile = skinFile("Profile.ini");
    paths.updateSkinFile = skinFile("UpdateDlg.ini");
    paths.keySkinFile = skinFile("Key.ini");
    paths.macroSkinFile = skinFile("Macro.ini");
    paths.compositeSkinFile = skinFile("Composite.ini");
    // filePath() gives the package folder no trailing separator, unlike every other folder here.
    paths.packageFolder = filePath(moduleDir + QStringLiteral("/Package"));
    // The companion is looked up beside the executable, even when the module folder lies
    // elsewhere.
    paths.companionPath = paths.executableFolder + QString::fromLatin1(kCompanionFileName);
    return paths;
}

ModulePaths modulePaths()
{
    return modulePathsFor(QCoreApplication::applicationFilePath());
}

QString documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // An empty location stays empty, so it never becomes a lone separator.
    return documents.isEmpty() ? QString() : folderPath(documents);
}

} // namespace tesmarin::platform
