/*
 * Takes the language from the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty,
 * else kFallbackLangId.
 */
#include "presentation/languagetexts.h"

#include <cstdlib>

namespace tesmarin::presentation {

std::uint16_t systemLangId()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return langIdFromLocaleName(value);
    }
    return kFallbackLangId;
}

} // namespace tesmarin::presentation
