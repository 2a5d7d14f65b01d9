#pragma once

// The program's per-user settings, in the platform's native store: the
// registry on Windows, INI files under $XDG_CONFIG_HOME elsewhere.
//   application store: Tesmarin_Quorvex / Velko QT880 Drive, sections such as "PROFILES"
//   settings key:      Velko_QT880, value "dwLanguageId" (the language choice)
// Each object is used from one thread (the UI thread); objects are cheap and
// separate objects on the same store see each other's writes.

#include <QSettings>
#include <QString>

#include <cstdint>
#include <optional>

namespace tesmarin::platform {

constexpr char kApplicationStoreName[] = "Tesmarin_Quorvex";
constexpr char kApplicationName[] = "Velko QT880 Drive";
constexpr char kProfilesSection[] = "PROFILES";
constexpr char kSettingsKeyName[] = "Velko_QT880";
constexpr char kLanguageIdValue[] = "dwLanguageId";

// Text values in named sections.
class SettingsStore
{
public:
    virtual ~SettingsStore() = default;

    // The stored text, or fallback when the key is absent.
    virtual QString text(const QString& section, const QString& key, const QString& fallback = {}) const = 0;
    // Stores the text at once; false when the store cannot be written.
    virtual bool setText(const QString& section, const QString& key, const QString& value) = 0;

    // Where the store lives (a file path, or a registry path on Windows) and
    // why the last write failed, in words for the user; empty after a
    // write that worked.
    virtual QString location() const = 0;
    virtual QString writeError() const = 0;
};

// The application's own store (flip setting, profile list, record-delay setting).
class ApplicationSettings final : public SettingsStore
{
public:
    ApplicationSettings();

    QString text(const QString& section, const QString& key, const QString& fallback = {}) const override;
    bool setText(const QString& section, const QString& key, const QString& value) override;
    QString location() const override { return m_settings.fileName(); }
    QString writeError() const override { return m_writeError; }

private:
    mutable QSettings m_settings;
    QString m_writeError;
};

// The settings key holding the user's language choice.
class SettingsKey final
{
public:
    SettingsKey();

    // The stored language identifier; nullopt when the value is missing or is
    // not a 32-bit number.
    std::optional<std::uint32_t> languageId();
    // Stores the identifier at once; false when the key cannot be written.
    bool setLanguageId(std::uint32_t languageId);

    QString location() const { return m_settings.fileName(); }

private:
    QSettings m_settings;
};

} // namespace tesmarin::platform
