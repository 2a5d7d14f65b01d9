/*
 * Checks the shell helpers. webAddressUrl accepts only http and https addresses and returns an
 * empty URL for anything else, and helpPageUrl picks the help page for a language. On systems
 * other than Windows, startCompanion and startProgram launch programs. The companion case writes a
 * small shell script at the companion path and then polls for up to ten seconds for the marker
 * file that the script leaves.
 */
#include "platform/shell.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace tesmarin::platform;

namespace {

TEST(WebAddressUrl, OnlyWebAddressesAreOpened)
{
    EXPECT_EQ(webAddressUrl("https://example.com/keyboard"), QUrl("https://example.com/keyboard"));
    // Surrounding blanks are trimmed, and the scheme's case does not matter.
    EXPECT_EQ(webAddressUrl(" http://example.com "), QUrl("http://example.com"));
    EXPECT_EQ(webAddressUrl("HTTPS://example.com"), QUrl("https://example.com"));
    // Rejected: empty text, a bare host, an http scheme with no host, local paths, other schemes
    // and a host containing a space.
    for (const char* address :
         {"", "example.com", "http://", "file:///etc/passwd", "/usr/bin/xterm", "C:\\Windows\\notepad.exe",
          "javascript:alert(1)", "ftp://example.com", "smb://host/share/run.exe", "http://exa mple.com"})
        EXPECT_TRUE(webAddressUrl(address).isEmpty()) << address;
}

TEST(HelpPageUrl, IsIndexInTheHelpFolder)
{
    ModulePaths paths;
    paths.helpFolder = "/opt/tesmarin/Help/";
    // Without a language, the page is index.html in the help folder, given as a file URL.
    EXPECT_EQ(helpPageUrl(paths), QUrl("file:///opt/tesmarin/Help/index.html"));
}

// A language's own page where it has one; English (index.html) otherwise.
TEST(HelpPageUrl, TakesThePageOfTheLanguageWhenThereIsOne)
{
    QTemporaryDir folder;
    ModulePaths paths;
    paths.helpFolder = folder.path() + "/";
    // Only the 0804 page exists, so every other language, 0 included, falls back to index.html.
    QFile page(folder.filePath("index_0804.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    const struct
    {
        std::uint16_t language;
        const char* file;
    } cases[] = {
        {0x0804, "index_0804.html"}, {0x0404, "index.html"}, {0x0409, "index.html"}, {0, "index.html"}};
    for (const auto& c : cases)
        EXPECT_EQ(helpPageUrl(paths, c.language), QUrl::fromLocalFile(folder.filePath(c.file))) << c.language;
}

#ifndef Q_OS_WIN
TEST(StartCompanion, StartsTheCompanionBesideTheExecutableWhenItIsThere)
{
    QTemporaryDir folder;
    const ModulePaths paths = modulePathsFor(folder.filePath("tesmarin"));
    // There is no file at the companion path yet, so this call must return without starting
    // anything.
    startCompanion(paths); // absent: nothing happens

    QFile companion(paths.companionPath);
    ASSERT_TRUE(companion.open(QIODevice::WriteOnly));
    // The script touches 'started' in its own folder, which is the temporary folder the test
    // watches.
    companion.write("#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n");
    companion.close();
    ASSERT_TRUE(companion.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    startCompanion(paths);
    // Polls every 20 ms for at most 10 s, because the companion runs as a separate process.
    const QDeadlineTimer deadline(10000);
    while (!QFile::exists(folder.filePath("started")) && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_TRUE(QFile::exists(folder.filePath("started")));
}

TEST(StartProgram, AProgramThatIsNotThereIsReported)
{
    QTemporaryDir folder;
    EXPECT_FALSE(startProgram(folder.filePath("missing")));
}
#endif

} // namespace
