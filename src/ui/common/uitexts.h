#pragma once

// The texts of the language files as the windows show them: a text of the
// current language or of another, a key's name, a text with its "%s" filled.

#include "model/keycatalog.h"
#include "presentation/basedialog.h"
#include "presentation/languagetexts.h"

#include <QString>

namespace tesmarin::ui {

// The language keys naming on-board profiles 0-2 ("Profile 1"...), as their buttons do.
inline constexpr const char* kProfileNameKeys[] = {"PROFILE_1", "PROFILE_2", "PROFILE_3"};

inline QString uiText(presentation::LanguageTexts& texts, const char* key)
{
    return presentation::fromUtf8(texts.text(key));
}

inline QString uiText(presentation::LanguageTexts& texts, const char* key, int languageIndex)
{
    return presentation::fromUtf8(texts.text(presentation::TextSection::Text, key, languageIndex));
}

// A key's name in the current language.
inline QString keyName(presentation::LanguageTexts& texts, model::KeyId key)
{
    return presentation::fromUtf8(model::keyText(key, [&texts](std::string_view textKey) {
        return texts.text(presentation::TextSection::Text, textKey);
    }));
}

// The first "%s" of a language text filled with value; "%%" gives "%". The
// text comes from a file, so it is never used as a printf format.
QString fillText(const QString& format, const QString& value);

// The message that a file could not be written, naming it and the reason.
QString writeFailureText(presentation::LanguageTexts& texts, const QString& file, const QString& reason);

} // namespace tesmarin::ui
