#pragma once

// Where the program finds its own files and the user's Documents folder.
// Every folder path ends with the platform's separator; every path uses it.

#include <QString>

namespace tesmarin::platform {

struct ModulePaths
{
    QString executableFolder; // the folder of the running executable
    QString moduleFolder;     // the folder holding Skins/, the language files, Help/ and Package/
    QString moduleFileName;   // the executable's file name with extension, no folder
    QString helpFolder;       // module folder + "Help"
    QString skinFolder;       // module folder + "Skins": the folder of every skin file below
    QString mainSkinFile;
    QString profileSkinFile;
    QString updateSkinFile;
    QString keySkinFile;
    QString macroSkinFile;
    QString compositeSkinFile;
    QString packageFolder; // module folder + "Package", without a trailing separator
    QString companionPath; // the companion executable, beside the running executable
};

// The paths of the executable at executablePath. The module folder is the
// executable's own folder when Skins/ or a language file lies beside it (a
// build tree), else <prefix>/share/tesmarin/ for an executable in <prefix>/bin.
ModulePaths modulePathsFor(const QString& executablePath);

// The paths of the running process (QCoreApplication must exist).
ModulePaths modulePaths();

// The user's Documents folder, with a trailing separator; empty when the
// system names none.
QString documentsFolder();

} // namespace tesmarin::platform
