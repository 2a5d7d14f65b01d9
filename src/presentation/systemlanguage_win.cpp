/*
 * Asks Windows for the system's default language ID.
 */
#include "presentation/languagetexts.h"

#include <windows.h>

namespace tesmarin::presentation {

std::uint16_t systemLangId()
{
    return GetSystemDefaultLangID();
}

} // namespace tesmarin::presentation
