/*
 * Checks the two settings stores: ApplicationSettings holds texts under sections, and SettingsKey
 * holds the language choice. Before each case the fixture points the native user-scope path at a
 * fresh temporary folder, and afterwards it points it back at XDG_CONFIG_HOME, so each case's
 * files land in its own folder. Values written through one object are read back through a new one,
 * which shows they reached the file. A write that fails returns false and leaves a text in
 * writeError.
 */
#include "platform/settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tesmarin::platform;

namespace {

// Every case gets its own config folder, so cases running at the same time
// never share a file.
class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid());
        // QSettings::setPath affects every QSettings made afterwards in this process, so it must
        // run before any store object is constructed.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
    }
    void TearDown() override
    {
        // The restore uses XDG_CONFIG_HOME, which the location test expects to be set for the test
        // run.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           qEnvironmentVariable("XDG_CONFIG_HOME"));
    }

    QByteArray fileContents(const QString& relative) const
    {
        QFile file(m_config.filePath(relative));
        // A missing or unreadable file yields an empty array, so the contains checks then fail
        // instead of raising an error.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void writeFile(const QString& relative, const QByteArray& contents) const
    {
        QFile file(m_config.filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    QTemporaryDir m_config;
};

TEST(SettingsLocation, StoresLiveInTheUsersConfigFolder)
{
    // This case has no fixture, so it sees the configured path rather than a temporary one.
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    ASSERT_FALSE(config.isEmpty());
    EXPECT_EQ(ApplicationSettings().location(), config + "/Tesmarin_Quorvex/Velko QT880 Drive.conf");
    EXPECT_EQ(SettingsKey().location(), config + "/Velko_QT880.conf");
}

TEST_F(SettingsTest, ApplicationTextsPersistInTheirSection)
{
    {
        ApplicationSettings settings;
        // The third argument is the default, returned while the key is absent; the store is still
        // empty here.
        EXPECT_EQ(settings.text(kProfilesSection, "Flip", "0"), "0");
        EXPECT_TRUE(settings.setText(kProfilesSection, "Flip", "1"));
        EXPECT_TRUE(settings.setText(kProfilesSection, "PROFILE00", "2"));
        // Keys named by language texts carry spaces and any script.
        EXPECT_TRUE(settings.setText(kProfilesSection, QString::fromUtf8("记录按键延迟 Record"), "1"));
    }
    // The first object is destroyed at the closing brace, so the reopened store reads what was
    // written to disk.
    ApplicationSettings reopened;
    EXPECT_EQ(reopened.text(kProfilesSection, "Flip", "0"), "1");
    EXPECT_EQ(reopened.text(kProfilesSection, "PROFILE00"), "2");
    EXPECT_EQ(reopened.text(kProfilesSection, QString::fromUtf8("记录按键延迟 Record")), "1");
    EXPECT_EQ(reopened.text("OTHER", "Flip", "absent"), "absent");

    const QByteArray file = fileContents("Tesmarin_Quorvex/Velko QT880 Drive.conf");
    EXPECT_TRUE(file.contains("[PROFILES]"));
    EXPECT_TRUE(file.contains("Flip=1"));
}

TEST_F(SettingsTest, LanguageChoiceIsADoubleWordOrNothing)
{
    SettingsKey key;
    // With nothing stored, languageId is empty rather than 0, so 0 stays a real choice distinct
    // from a missing one.
    EXPECT_EQ(key.languageId(), std::nullopt);
    EXPECT_TRUE(key.setLanguageId(0x0804));
    EXPECT_EQ(SettingsKey().languageId(), 0x0804u);
    EXPECT_TRUE(key.setLanguageId(0));
    EXPECT_EQ(SettingsKey().languageId(), 0u);
    // 0 is written as plain decimal text under the name dwLanguageId.
    EXPECT_TRUE(fileContents("Velko_QT880.conf").contains("dwLanguageId=0"));
}

TEST_F(SettingsTest, ALanguageValueThatIsNoDoubleWordCountsAsMissing)
{
    // Only decimal text within 0 to 4294967295 counts, so 1028 reads as 0x0404. 4294967296
    // overflows 32 bits, and negative, hexadecimal, word or empty text all read as missing.
    const std::vector<std::pair<QByteArray, std::optional<std::uint32_t>>> cases{
        {"1028", 0x0404},     {"4294967295", 0xFFFFFFFF}, {"4294967296", std::nullopt},
        {"-1", std::nullopt}, {"0x0409", std::nullopt},   {"German", std::nullopt},
        {"", std::nullopt},
    };
    int index = 0;
    for (const auto& [text, expected] : cases) {
        // A folder per case: the settings layer caches files it has read.
        const QString folder = QString::number(index++);
        ASSERT_TRUE(QDir(m_config.path()).mkdir(folder));
        // Each case's folder becomes the user-scope path before its file is written and read.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.filePath(folder));
        writeFile(folder + "/Velko_QT880.conf", "[General]\ndwLanguageId=" + text + "\n");
        EXPECT_EQ(SettingsKey().languageId(), expected) << text.constData();
    }
}

// A store that cannot be written says so, with a reason for the user; the
// next write that works clears it. (A file where the store's folder should be
// stops every user, root included.)
TEST_F(SettingsTest, AWriteThatFailsIsReportedWithItsReason)
{
    // A plain file takes the name of the folder the application store would be created in.
    writeFile("Tesmarin_Quorvex", "not a folder");
    ApplicationSettings blocked;
    EXPECT_FALSE(blocked.setText(kProfilesSection, "Flip", "1"));
    EXPECT_FALSE(blocked.writeError().isEmpty());
    // location still reports a path under the case's folder, even though nothing could be written
    // there.
    EXPECT_TRUE(blocked.location().startsWith(m_config.path()));

    ASSERT_TRUE(QFile::remove(m_config.filePath("Tesmarin_Quorvex")));
    ApplicationSettings working;
    EXPECT_TRUE(working.setText(kProfilesSection, "Flip", "1"));
    EXPECT_TRUE(working.writeError().isEmpty());
}

} // namespace
