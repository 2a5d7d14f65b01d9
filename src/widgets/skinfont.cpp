/*
 * Builds the skin's fonts: the named family comes first, then one installed face that can draw
 * Simplified Chinese, so Qt falls back to it for glyphs the named face lacks.
 */
#include "widgets/skinfont.h"

#include <QFontDatabase>
#include <QStringList>

#include <algorithm>

namespace tesmarin::widgets {

namespace {

// The first face installed here that covers Chinese; empty when none is.
const QString& chineseFace()
{
    // Looked up once per process, as the static's initializer runs once, so faces installed later
    // are not seen. A preferred face wins, else the first family Qt reports for the script.
    static const QString face = [] {
        const QStringList installed = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
        for (const char* name :
             {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Noto Sans CJK TC", "Droid Sans Fallback",
              "Microsoft YaHei", "Microsoft JhengHei", "PingFang SC"})
            if (installed.contains(QLatin1String(name), Qt::CaseInsensitive))
                return QString::fromLatin1(name);
        return installed.isEmpty() ? QString() : installed.front();
    }();
    return face;
}

} // namespace

QFont skinFont(const QString& family, qreal points, int weight)
{
    QFont font;
    QStringList families{family};
    if (!chineseFace().isEmpty())
        families.push_back(chineseFace());
    font.setFamilies(families);
    font.setPointSizeF(points);
    // The weight is clamped to Qt's range of 1 to 1000: 0 becomes 1 and 1200 becomes 1000.
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
    return font;
}

} // namespace tesmarin::widgets
