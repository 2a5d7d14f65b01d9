#pragma once

// Drawing of the default skin: the dialogs' surfaces, every kind of control
// in each of its looks, and the small pictures the lighting panel shows.

#include "skinlayout.h"
#include "widgets/darklook.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QString>

#include <utility>
#include <vector>

class QPainter;

namespace tesmarin::skin {

namespace colour {
// Flat surfaces: the lighting panel's bitmaps and Arrow.jpg are drawn on the
// colour of the surface they sit on, so these must stay flat.
// The program's menus, dialogs and focus rings take the same colours.
inline const QColor window{widgets::look::kWindow};
inline const QColor header{widgets::look::kHeader};
inline const QColor card{widgets::look::kCard};
inline const QColor plate{widgets::look::kPlate};
inline const QColor accent{widgets::look::kAccent};
} // namespace colour

// The typeface of every text in the pictures (DejaVu Sans unless the
// generator could not load it).
void setFontFamily(const QString& family);
QFont skinFont(qreal pixelSize, bool bold = false);

QPainterPath windowShape(const Dialog& dialog);

// The dialog's surface: background, window edge and the panels.
void drawSurface(QPainter& painter, const Dialog& dialog);

// One control in one look. `page` is the page set of the picture being drawn
// (the key editor's page panel and title show their page).
void drawControl(QPainter& painter, const Control& control, Look look, Page page, const QString& version);

void drawIcon(QPainter& painter, const QRectF& box, const QString& name, const QColor& colour);

// Arrow.jpg: the flip arrows at the BUTTONINFO2 origins of the main dialog.
QImage arrowPicture(const Dialog& mainDialog);

// The lighting panel's bitmaps, by file name.
std::vector<std::pair<QString, QImage>> lightingPictures();

// main_color0.jpg and main_color1.jpg: a hue field and a swatch palette of
// the main dialog's size (the program keeps them but shows neither).
QImage colourField(int width, int height);
QImage colourSwatches(int width, int height);

} // namespace tesmarin::skin
