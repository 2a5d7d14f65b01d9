#include "platform/settings.h"

#include <cerrno>
#include <system_error>

namespace tesmarin::platform {

namespace {

bool commit(QSettings& settings)
{
    settings.sync();
    return settings.status() == QSettings::NoError;
}

// QSettings tells only the kind of failure: access (the file or its folder
// cannot be written) or format.
QString failureText(const QSettings& settings)
{
    switch (settings.status()) {
    case QSettings::NoError:
        return {};
    case QSettings::AccessError:
        return QString::fromLocal8Bit(std::generic_category().message(EACCES));
    case QSettings::FormatError:
        break;
    }
    return QString::fromLocal8Bit(std::generic_category().message(EILSEQ));
}

QString languageIdName()
{
    return QString::fromLatin1(kLanguageIdValue);
}

} // namespace

ApplicationSettings::ApplicationSettings()
    : m_settings(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(kApplicationStoreName),
                 QString::fromLatin1(kApplicationName))
{
}

QString ApplicationSettings::text(const QString& section, const QString& key, const QString& fallback) const
{
    m_settings.beginGroup(section);
    const QVariant value = m_settings.value(key);
    m_settings.endGroup();
    return value.isValid() ? value.toString() : fallback;
}

bool ApplicationSettings::setText(const QString& section, const QString& key, const QString& value)
{
    m_settings.beginGroup(section);
    m_settings.setValue(key, value);
    m_settings.endGroup();
    const bool written = commit(m_settings);
    m_writeError = failureText(m_settings);
    return written;
}

// An empty application name makes the key Software\Velko_QT880 itself on
// Windows and Velko_QT880.conf directly under the config folder elsewhere.
SettingsKey::SettingsKey()
    : m_settings(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(kSettingsKeyName),
                 QString())
{
}

std::optional<std::uint32_t> SettingsKey::languageId()
{
    const QVariant value = m_settings.value(languageIdName());
    bool ok = false;
    qulonglong number = 0;
    switch (value.typeId()) {
    case QMetaType::Int:
        // The registry returns a double word as int; its 32 bits are the value.
        return std::uint32_t(value.toInt());
    case QMetaType::UInt:
        return std::uint32_t(value.toUInt());
    case QMetaType::QString:
        // INI files keep every value as text.
        number = value.toString().toULongLong(&ok, 10);
        break;
    default:
        return std::nullopt;
    }
    if (!ok || number > 0xFFFFFFFFu)
        return std::nullopt;
    return std::uint32_t(number);
}

bool SettingsKey::setLanguageId(std::uint32_t languageId)
{
    m_settings.setValue(languageIdName(), uint(languageId));
    return commit(m_settings);
}

} // namespace tesmarin::platform
