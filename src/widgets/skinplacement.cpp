/*
 * Reads a rectangle or corner from a skin section through the presentation helpers and applies it
 * to a widget. placeWithFaces and placeTwoKey first place the button with placeControl, then give
 * it its faces.
 */
#include "widgets/skinplacement.h"

#include <algorithm>

namespace tesmarin::widgets {

using presentation::SkinCorner;

SkinRect placeControl(QWidget* control, const CIniFile& skin, std::string_view key, std::string_view section)
{
    const SkinRect r = presentation::skinRect(skin, key, section);
    // A negative width or height from the skin is clamped to 0, so a width of -5 gives a control
    // zero pixels wide instead of passing a negative size to Qt.
    control->setGeometry(r.x, r.y, std::max(r.w, 0), std::max(r.h, 0));
    return r;
}

SkinRect placeWithFaces(CImageButton* button, const CIniFile& skin, std::string_view key,
                        const ButtonLooks& looks, std::string_view section)
{
    const SkinRect r = placeControl(button, skin, key, section);
    button->setLooks(looks, QPoint(r.x, r.y));
    // The button is only ever disabled here; placing it again with a usable key does not enable it
    // again.
    if (r.disablesButton())
        button->setEnabled(false);
    return r;
}

SkinRect moveControl(QWidget* control, const CIniFile& skin, std::string_view key, std::string_view section)
{
    const SkinRect r = presentation::skinRect(skin, key, section);
    control->move(r.x, r.y);
    control->update();
    return r;
}

SkinRect placeTwoKey(CImageButton* button, const CIniFile& skin, std::string_view key,
                     std::string_view section, std::string_view secondSection, std::string_view secondKey,
                     const QPixmap& picture)
{
    const SkinRect r = placeControl(button, skin, key, section);
    const SkinCorner corner = presentation::skinCorner(skin, secondKey, secondSection);
    button->setLooks({picture, picture, picture, picture, picture}, QPoint(corner.x, corner.y));
    return r;
}

} // namespace tesmarin::widgets
