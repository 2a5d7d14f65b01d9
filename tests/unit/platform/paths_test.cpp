/*
 * Checks modulePathsFor, which derives from an executable's path the folders and files the program
 * reads, and checks documentsFolder. Each case builds a small tree in a temporary folder and
 * compares results in native separator form, folders with a trailing separator and files without.
 * When the executable's folder holds the program's data, as a Skins folder or a language file does
 * in these cases, every data path sits beside it. For an executable in usr/bin without these, the
 * data folder is usr/share/tesmarin, while the companion stays beside the executable.
 */
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tesmarin::platform;

namespace {

class ModulePathsTest : public ::testing::Test
{
protected:
    // Native form of a path below the temporary folder.
    QString path(const QString& relative) const
    {
        // filePath joins with '/', so the result is converted before it is compared with what
        // modulePathsFor returns.
        return QDir::toNativeSeparators(m_root.filePath(relative));
    }
    // Folders are expected with a trailing native separator; for example, bin becomes <root>/bin/
    // on POSIX.
    QString folder(const QString& relative) const { return path(relative) + QDir::separator(); }

    void makeFolder(const QString& relative) const { ASSERT_TRUE(QDir(m_root.path()).mkpath(relative)); }
    void makeFile(const QString& relative) const
    {
        QFile file(m_root.filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QTemporaryDir m_root;
};

TEST_F(ModulePathsTest, BuildTreeKeepsEverythingBesideTheExecutable)
{
    // A Skins folder beside the executable makes bin the module folder, so every data path below
    // lies under bin.
    makeFolder("bin/Skins");
    makeFile("bin/tesmarin");

    const ModulePaths p = modulePathsFor(m_root.filePath("bin/tesmarin"));

    EXPECT_EQ(p.executableFolder, folder("bin"));
    EXPECT_EQ(p.moduleFolder, folder("bin"));
    EXPECT_EQ(p.moduleFileName, "tesmarin");
    EXPECT_EQ(p.helpFolder, folder("bin/Help"));
    EXPECT_EQ(p.skinFolder, folder("bin/Skins"));
    EXPECT_EQ(p.mainSkinFile, path("bin/Skins/Main.ini"));
    EXPECT_EQ(p.profileSkinFile, path("bin/Skins/Profile.ini"));
    EXPECT_EQ(p.updateSkinFile, path("bin/Skins/UpdateDlg.ini"));
    EXPECT_EQ(p.keySkinFile, path("bin/Skins/Key.ini"));
    EXPECT_EQ(p.macroSkinFile, path("bin/Skins/Macro.ini"));
    EXPECT_EQ(p.compositeSkinFile, path("bin/Skins/Composite.ini"));
    EXPECT_EQ(p.packageFolder, path("bin/Package"));
#ifdef Q_OS_WIN
    EXPECT_EQ(p.companionPath, path("bin/ViRireri.exe"));
#else
    EXPECT_EQ(p.companionPath, path("bin/ViRireri"));
#endif
}

TEST_F(ModulePathsTest, ALanguageFileAloneMarksTheModuleFolder)
{
    makeFolder("build");
    makeFile("build/Lang0804.ini");

    // No executable file is made here, because modulePathsFor only needs its path; the language
    // file alone decides the module folder.
    EXPECT_EQ(modulePathsFor(m_root.filePath("build/tesmarin")).moduleFolder, folder("build"));
}

TEST_F(ModulePathsTest, InstalledExecutableFindsItsFilesUnderShare)
{
    makeFolder("usr/bin");
    makeFolder("usr/share/tesmarin/Skins");

    const ModulePaths p = modulePathsFor(m_root.filePath("usr/bin/tesmarin"));

    // usr/bin holds neither a Skins folder nor a language file, so the module folder moves to
    // share/tesmarin beside bin.
    EXPECT_EQ(p.moduleFolder, folder("usr/share/tesmarin"));
    EXPECT_EQ(p.mainSkinFile, path("usr/share/tesmarin/Skins/Main.ini"));
    EXPECT_EQ(p.helpFolder, folder("usr/share/tesmarin/Help"));
    EXPECT_EQ(p.packageFolder, path("usr/share/tesmarin/Package"));
    // The companion is a program: it stays beside the executable.
    EXPECT_TRUE(p.companionPath.startsWith(folder("usr/bin")));
    EXPECT_EQ(p.moduleFileName, "tesmarin");
}

TEST(DocumentsFolder, IsTheUsersDocumentsFolderWithTrailingSeparator)
{
    // The tests run with their own HOME and no user-dirs file naming another folder.
    const QString home = qEnvironmentVariable("HOME");
    ASSERT_FALSE(home.isEmpty());
    // On POSIX the expected value is $HOME/Documents/ in native form.
    EXPECT_EQ(documentsFolder(), QDir::toNativeSeparators(home + "/Documents") + QDir::separator());
}

} // namespace
