// The language lookup and the settings key, as the program joins them.

#include "app/languagechoice.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tesmarin;

namespace {

TEST(StoredLanguageChoice, TheLanguageLookupKeepsItsChoiceInTheSettingsKey)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    // The user-scope native settings are pointed at a temporary folder, so the key written here
    // never reaches the real configuration. At the end the path is set back to XDG_CONFIG_HOME.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    {
        app::StoredLanguageChoice choice;
        // The third argument returns 0x0C04, yet the texts settle on 0x0804 as the current id and
        // the settings key holds the same value, so the choice is written through to the key.
        presentation::LanguageTexts texts(config.path().toStdString(), choice,
                                          [] { return std::uint16_t(0x0C04); });
        EXPECT_EQ(texts.currentLangId(), 0x0804);
        EXPECT_EQ(platform::SettingsKey().languageId(), 0x0804u);

        // 0x0404 is written straight to the key and the lookup's current index becomes 1, so the
        // lookup reads the key each time instead of keeping a copy.
        EXPECT_TRUE(platform::SettingsKey().setLanguageId(0x0404));
        EXPECT_EQ(texts.currentIndex(), 1);
    }
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       qEnvironmentVariable("XDG_CONFIG_HOME"));
}

} // namespace
