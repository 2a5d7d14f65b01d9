#pragma once

// Placing controls from a skin file: each reads its key from a section of the
// skin (BUTTONINFO unless told otherwise) and moves, sizes or dresses the
// control with it.

#include "presentation/inifile.h"
#include "presentation/skinvalues.h"
#include "widgets/imagebutton.h"

#include <QPixmap>
#include <QWidget>

#include <string_view>

namespace tesmarin::widgets {

using presentation::CIniFile;
using presentation::SkinRect;

// Moves and sizes the control to x, y, w, h.
SkinRect placeControl(QWidget* control, const CIniFile& skin, std::string_view key,
                      std::string_view section = presentation::kSectionButtonInfo);
// As placeControl; the button takes its faces from the looks with the origin
// x, y. A key at 1, 1 (also a missing key) disables the button.
SkinRect placeWithFaces(CImageButton* button, const CIniFile& skin, std::string_view key,
                        const ButtonLooks& looks,
                        std::string_view section = presentation::kSectionButtonInfo);
// Moves the control to x, y; it keeps its size.
SkinRect moveControl(QWidget* control, const CIniFile& skin, std::string_view key,
                     std::string_view section = presentation::kSectionButtonInfo);
// Places the button from the first key; every face comes from the one
// picture, at the corner the second key gives.
SkinRect placeTwoKey(CImageButton* button, const CIniFile& skin, std::string_view key,
                     std::string_view section, std::string_view secondSection, std::string_view secondKey,
                     const QPixmap& picture);

} // namespace tesmarin::widgets
