#pragma once

// The language lookup keeps the user's choice in the settings key.

#include "platform/settings.h"
#include "presentation/languagetexts.h"

namespace tesmarin::app {

class StoredLanguageChoice final : public presentation::LanguageSettings
{
public:
    std::optional<std::uint32_t> languageId() override { return m_key.languageId(); }
    bool setLanguageId(std::uint32_t languageId) override { return m_key.setLanguageId(languageId); }

private:
    platform::SettingsKey m_key;
};

} // namespace tesmarin::app
