/*
 * Test doubles for settings and language. MemorySettings keeps values in a map keyed "section/key"
 * and can be made to refuse writes; FixedLanguage always reports one language id.
 */
#pragma once

// Settings kept in memory, and a language choice that is always English.

#include "platform/settings.h"
#include "presentation/languagetexts.h"

#include <QMap>

namespace tesmarin::ui::test {

class MemorySettings final : public platform::SettingsStore
{
public:
    QString text(const QString& section, const QString& key, const QString& fallback) const override
    {
        // A key that was never set gives back the caller's fallback.
        return m_values.value(section + '/' + key, fallback);
    }
    bool setText(const QString& section, const QString& key, const QString& value) override
    {
        // With writable false, nothing is stored and writeError gives a read-only message, so
        // tests can drive the failed-save path.
        if (!writable)
            return false;
        m_values.insert(section + '/' + key, value);
        return true;
    }
    QString location() const override { return QStringLiteral("/memory/settings.conf"); }
    QString writeError() const override
    {
        return writable ? QString() : QStringLiteral("Read-only file system");
    }

    bool writable = true;

private:
    QMap<QString, QString> m_values;
};

class FixedLanguage final : public presentation::LanguageSettings
{
public:
    std::optional<std::uint32_t> languageId() override { return id; }
    // The id passed in is ignored, yet success is reported, so languageId keeps returning id.
    bool setLanguageId(std::uint32_t) override { return true; }

    std::uint32_t id = 0x0409; // what the program reads, whatever it stores
};

} // namespace tesmarin::ui::test
