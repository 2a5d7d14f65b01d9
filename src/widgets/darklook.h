#pragma once

// The one look of everything the program shows: the skin's dark surfaces and
// light text, its accent for focus, selection and hover. The skin generator
// paints the skin pictures from the same colours, so the menus, pop-ups,
// message boxes, tooltips and Qt's own file and colour dialogs match the
// skinned windows.

#include <QColor>
#include <QPalette>

class QApplication;

namespace tesmarin::widgets {

namespace look {
inline constexpr QRgb kWindow = 0x131519;
inline constexpr QRgb kHeader = 0x181b20;
inline constexpr QRgb kCard = 0x1b1e24;
inline constexpr QRgb kPlate = 0x0c0e11;
inline constexpr QRgb kAccent = 0x22c8f0;
inline constexpr QRgb kText = 0xe4e4e4;
inline constexpr QRgb kDisabledText = 0x6b7480;
} // namespace look

// The dark palette: surfaces, text, the accent as highlight and link colour.
QPalette darkPalette();
// The Fusion style (it draws with the palette on every platform) and the
// dark palette for the whole program, tooltips included.
void applyDarkLook(QApplication& application);

} // namespace tesmarin::widgets
