#pragma once

// The texts the windows should show, read from the language files of the
// build's program folder by a lookup of the test's own, never through the
// window under test.

#include "buildpaths.h"
#include "gui/testsettings.h"
#include "presentation/basedialog.h"
#include "presentation/languagetexts.h"

#include <QString>

namespace tesmarin::ui::test {

// The text of a key in the language with that index (0 English, 1 and 2 the
// Chinese ones), from the build's program folder.
inline QString languageFileText(const char* key, int languageIndex = 0)
{
    static FixedLanguage language;
    static presentation::LanguageTexts texts(
        qEnvironmentVariable("TESMARIN_BIN_DIR", QString::fromUtf8(::tesmarin::test::build::programFolder()))
            .toStdString(),
        language);
    return presentation::fromUtf8(texts.text(presentation::TextSection::Text, key, languageIndex));
}

} // namespace tesmarin::ui::test
