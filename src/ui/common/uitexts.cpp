/*
 * Fills a language text's placeholder by hand, so text read from a file is never used as a printf
 * format.
 */
#include "ui/common/uitexts.h"

namespace tesmarin::ui {

// Only the first "%s" is filled; later ones are copied as written, and a "%" followed by any other
// character, or at the end, is copied as well. For example, "%s of %s%%" with "A" gives "A of
// %s%".
QString fillText(const QString& format, const QString& value)
{
    QString out;
    bool filled = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] == QLatin1Char('%') && i + 1 < format.size()) {
            if (format[i + 1] == QLatin1Char('%')) {
                out += QLatin1Char('%');
                ++i;
                continue;
            }
            if (format[i + 1] == QLatin1Char('s') && !filled) {
                out += value;
                filled = true;
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

QString writeFailureText(presentation::LanguageTexts& texts, const QString& file, const QString& reason)
{
    return fillText(uiText(texts, "MAIN_SAVE_FAILED"), QStringLiteral("%1 (%2)").arg(file, reason));
}

} // namespace tesmarin::ui
