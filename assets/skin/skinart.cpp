/*
 * Paints every part of the program's skin with QPainter: the window surface and its panels, each
 * control in each Look, named line icons, and a set of standalone pictures. drawSurface paints the
 * background, panels and border, and drawControl dispatches on a control's Art to a helper. Each
 * helper picks a FaceStyle or CapStyle for the Look, then builds shapes with roundedPath and
 * paints them with fillStroke and drawText. The only shared state is the font family that
 * setFontFamily stores and skinFont reads, so the family must be set before anything is painted.
 * Pictures are drawn by the picture template onto opaque images whose background matches where
 * they will be shown.
 */
#include "skinart.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace tesmarin::skin {

namespace {

// Family read by every skinFont call; setFontFamily replaces it for all fonts built afterwards.
QString g_family = QStringLiteral("DejaVu Sans");

// Takes a 0xRRGGBB value; QColor::fromRgb ignores the alpha byte of a QRgb, so every colour made
// here is fully opaque.
QColor rgb(unsigned value)
{
    return QColor::fromRgb(value);
}

// Caption colours the program uses on image buttons (normal, hover, pressed,
// disabled): faces must keep them readable, so hover and pressed faces are light.
const QColor kCaptionNormal = rgb(0xe4e4e4);
const QColor kCaptionHover = rgb(0x452262);
const QColor kCaptionPressed = rgb(0x832a26);
const QColor kCaptionDisabled = rgb(0x536044);

// Traces the outline clockwise from just after the top-left corner, with one radius per corner. A
// radius of 0 skips that arc, so the two straight edges meet in a square corner. Radii are not
// clamped to the rectangle, so callers keep each radius within half the shorter side.
QPainterPath roundedPath(const QRectF& r, qreal tl, qreal tr, qreal br, qreal bl)
{
    QPainterPath p;
    p.moveTo(r.left() + tl, r.top());
    p.lineTo(r.right() - tr, r.top());
    // Qt counts arc angles anticlockwise from three o'clock, so a start of 90 with a sweep of -90
    // runs clockwise from the top to the right-hand side.
    if (tr > 0)
        p.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    p.lineTo(r.right(), r.bottom() - br);
    if (br > 0)
        p.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    p.lineTo(r.left() + bl, r.bottom());
    if (bl > 0)
        p.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    p.lineTo(r.left(), r.top() + tl);
    if (tl > 0)
        p.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    p.closeSubpath();
    return p;
}

QPainterPath roundedPath(const QRectF& r, qreal radius)
{
    return roundedPath(r, radius, radius, radius, radius);
}

// Converts the layout's Rect into floating-point form, so the half-pixel insets used below can be
// applied.
QRectF toF(const Rect& r)
{
    return QRectF(r.x, r.y, r.w, r.h);
}

// Fills a path with a vertical gradient and strokes it with a one-pixel line.
void fillStroke(QPainter& p, const QPainterPath& path, const QRectF& box, const QColor& top,
                const QColor& bottom, const QColor& border)
{
    // The gradient spans the box rather than the path, so passing the same colour twice gives a
    // flat fill.
    QLinearGradient g(box.topLeft(), box.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillPath(path, g);
    // Callers pass an invalid QColor() to fill without a border, as keycap tops and badges do.
    if (border.isValid()) {
        p.setPen(QPen(border, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
}

// Single-line mode is always added, so a newline in the text is treated as a space instead of
// starting a second row.
void drawText(QPainter& p, const QRectF& box, const QString& text, const QFont& font, const QColor& colour,
              int flags = Qt::AlignCenter)
{
    p.setFont(font);
    p.setPen(colour);
    p.drawText(box, flags | Qt::TextSingleLine, text);
}

// Colours and offset of one button face: top and bottom of the vertical gradient, the one-pixel
// border, and the colour of the caption or icon drawn on it.
struct FaceStyle
{
    QColor top, bottom, border, content;
    // The offset is added to the y position of captions and icons, and a non-zero value also
    // suppresses the sheen line.
    qreal dy = 0; // pressed faces sink by a pixel
};

// The Look decides first. Only Normal falls through to the primary or plain choice, so a primary
// button looks like a plain one when hovered, pressed, disabled or marked. Pressed is the only
// case that sets dy.
FaceStyle buttonFace(Look look, bool primary)
{
    switch (look) {
    case Look::Hover:
        return {rgb(0xb4effc), rgb(0x84dff6), rgb(0xd6f8ff), kCaptionHover};
    case Look::Pressed:
        return {rgb(0x80daf2), rgb(0x5ec8e5), rgb(0x2aa7ca), kCaptionPressed, 1};
    case Look::Disabled:
        return {rgb(0x1d2025), rgb(0x1b1d22), rgb(0x272a30), kCaptionDisabled};
    case Look::Marked:
        return {rgb(0x107089), rgb(0x0b5669), colour::accent, kCaptionNormal};
    case Look::Normal:
        break;
    }
    if (primary)
        return {rgb(0x12819f), rgb(0x0b637b), rgb(0x1ba8cb), rgb(0xffffff)};
    return {rgb(0x2e3239), rgb(0x262a30), rgb(0x3b4049), kCaptionNormal};
}

// Icons on faces without captions use their own, stronger colours.
QColor iconColour(Look look, bool primary)
{
    // Same rule as buttonFace: the primary flag changes the colour only for Look::Normal.
    switch (look) {
    case Look::Hover:
        return rgb(0x0c3440);
    case Look::Pressed:
        return rgb(0x04151b);
    case Look::Disabled:
        return rgb(0x474c54);
    case Look::Marked:
        return rgb(0xffffff);
    case Look::Normal:
        break;
    }
    return primary ? rgb(0xffffff) : rgb(0xd3d9df);
}

void drawButtonFace(QPainter& p, const QRectF& r, const FaceStyle& s, qreal tl, qreal tr, qreal br, qreal bl)
{
    // Insetting by half a pixel puts the one-pixel stroke on pixel centres, so it stays sharp. For
    // example, r = (0, 0, 100, 30) becomes a box from 0.5 to 99.5 across.
    const QRectF box = r.adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath path = roundedPath(box, tl, tr, br, bl);
    fillStroke(p, path, box, s.top, s.bottom, s.border);
    // Only unpressed faces get the sheen, so a pressed face looks flat as well as lowered.
    if (s.dy == 0) {
        // A faint light line under the top edge gives the face some body.
        p.save();
        // Clipping to the face keeps the sheen's ends from poking out past the rounded corners.
        p.setClipPath(path);
        QColor sheen = s.top.lighter(125);
        sheen.setAlpha(110);
        p.setPen(QPen(sheen, 1));
        // The sheen starts and ends inside the top corner radii, one pixel below the top edge.
        p.drawLine(QPointF(box.left() + tl, box.top() + 1), QPointF(box.right() - tr, box.top() + 1));
        p.restore();
    }
}

void drawButtonFace(QPainter& p, const QRectF& r, const FaceStyle& s, qreal radius)
{
    drawButtonFace(p, r, s, radius, radius, radius, radius);
}

// --- Keycaps ---------------------------------------------------------------

struct CapStyle
{
    // rim and rimBorder paint the cap's outer base, faceTop and faceBottom its top surface, and
    // legend and subLegend the main and secondary text. sunk is set only by Pressed and dot only
    // by Marked, through the trailing positional initialisers in capStyle.
    QColor rim, rimBorder, faceTop, faceBottom, legend, subLegend;
    bool sunk = false;
    bool dot = false;
};

// As with buttons, macroKey changes the colours only for Look::Normal.
CapStyle capStyle(Look look, bool macroKey)
{
    switch (look) {
    case Look::Hover:
        return {rgb(0x0f4657), colour::accent, rgb(0x418496), rgb(0x2f6777), rgb(0xffffff), rgb(0xcdf2fb)};
    case Look::Pressed:
        return {rgb(0x0a5063), rgb(0x073b49), rgb(0x42d5f7), rgb(0x1cb2d8),
                rgb(0x04141a), rgb(0x0b3440), true};
    case Look::Disabled:
        return {rgb(0x17191d), rgb(0x08090b), rgb(0x23262b), rgb(0x1f2126), rgb(0x4c525a), rgb(0x40454c)};
    case Look::Marked:
        return {rgb(0x103844), rgb(0x1b8aa6), rgb(0x333840), rgb(0x292c33),
                rgb(0x45d8f9), rgb(0x2ea9c7), false,         true};
    case Look::Normal:
        break;
    }
    if (macroKey)
        return {rgb(0x181b1f), rgb(0x08090b), rgb(0x2b3037), rgb(0x23272d), rgb(0xdde4ea), rgb(0x8f99a4)};
    return {rgb(0x1b1e23), rgb(0x08090b), rgb(0x353941), rgb(0x2a2d34), rgb(0xeef1f4), rgb(0x959ea8)};
}

bool isArrowGlyph(const QString& s)
{
    // True only for a single UTF-16 unit inside the Unicode Arrows block, U+2190 to U+21FF. Longer
    // strings are never treated as arrows.
    return s.size() == 1 && s.at(0).unicode() >= 0x2190 && s.at(0).unicode() <= 0x21ff;
}

void drawLegend(QPainter& p, const QRectF& face, const QString& legend, const CapStyle& s, bool wide)
{
    // Exactly two lines select a two-row layout. Any other count goes to the single-line path
    // below, where the newlines are drawn as spaces.
    const QStringList parts = legend.split(QLatin1Char('\n'));
    if (parts.size() == 2) {
        const QString& top = parts[0];
        const QString& bottom = parts[1];
        // The halves overlap. With a face 30 high, the upper box runs from top+1 to top+16 and the
        // lower from top+13 to top+28, so the two rows sit close to the middle.
        const QRectF upper(face.left(), face.top() + 1, face.width(), face.height() / 2);
        const QRectF lower(face.left(), face.center().y() - 2, face.width(), face.height() / 2);
        // Chooses the layout from the line lengths. "!\n1" has a one-character, non-digit top, so
        // it is a shifted symbol. "7\nHome" has a digit on top, so it is a keypad key.
        // "Print\nScreen" goes to the last branch, with both rows at 9 px.
        if (top.size() == 1 && bottom.size() == 1 && !top.at(0).isDigit()) {
            // Shifted symbol over the base character.
            drawText(p, upper.translated(0, 1), top, skinFont(11), s.subLegend);
            drawText(p, lower, bottom, skinFont(13, true), s.legend);
        } else if (top.size() == 1) {
            // Keypad: the digit, and what the key does without Num Lock.
            drawText(p, upper.translated(0, 1), top, skinFont(13, true), s.legend);
            // An arrow under a keypad digit gets 11 px, and a word such as "End" gets 9 px so it
            // fits.
            const QFont sub = isArrowGlyph(bottom) ? skinFont(11) : skinFont(9);
            drawText(p, lower.translated(0, 1), bottom, sub, s.subLegend);
        } else {
            drawText(p, upper.translated(0, 2), top, skinFont(9), s.legend);
            drawText(p, lower, bottom, skinFont(9), s.legend);
        }
        return;
    }
    // An empty legend splits into one empty part, so it reaches this check and draws nothing.
    if (legend.isEmpty())
        return;
    QFont font;
    // Font choice for one-line legends. An arrow gets 15 bold and any other single character 14
    // bold. Up to three characters starting with F or G ("F12", "G3", "Fn") get 12 bold. Caps
    // wider than 60 px get 11. Everything else gets 9 when it has five or more characters
    // ("Enter") and 10 otherwise ("Esc").
    if (isArrowGlyph(legend))
        font = skinFont(15, true);
    else if (legend.size() == 1)
        font = skinFont(14, true);
    else if (legend.size() <= 3 && (legend[0] == QLatin1Char('F') || legend[0] == QLatin1Char('G')))
        font = skinFont(12, true);
    else if (wide)
        font = skinFont(11);
    else
        font = skinFont(legend.size() >= 5 ? 9 : 10);
    drawText(p, face, legend, font, s.legend);
}

void drawKeycap(QPainter& p, const QRectF& r, Look look, const QString& legend)
{
    // Macro keys are legends of at most two characters starting with 'G', or exactly "Fn". "G10"
    // has three characters, so it is drawn as a normal key.
    const bool macroKey =
        legend.size() <= 2 && (legend.startsWith(QLatin1Char('G')) || legend == QLatin1String("Fn"));
    const CapStyle s = capStyle(look, macroKey);
    const QRectF rimBox = r.adjusted(0.5, 0.5, -0.5, -0.5);
    // The rim is the full cap with a fixed 5 px radius. The lighter top surface is painted over it
    // next.
    const QPainterPath rim = roundedPath(rimBox, 5);
    p.fillPath(rim, s.rim);
    p.setPen(QPen(s.rimBorder, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(rim);

    // The cap's top surface: inset more at the bottom, as seen slightly from the front.
    const QRectF face = s.sunk ? r.adjusted(3, 3.5, -3, -3.5) : r.adjusted(3, 2, -3, -5.5);
    const QPainterPath top = roundedPath(face, 4);
    // The invalid QColor() skips the border: the face is only a gradient on the rim.
    fillStroke(p, top, face, s.faceTop, s.faceBottom, QColor());
    // The highlight sits on the half-pixel row just under the face's top edge, inset 4 px at each
    // end to clear the corners.
    if (!s.sunk) {
        QColor sheen = s.faceTop.lighter(135);
        sheen.setAlpha(140);
        p.setPen(QPen(sheen, 1));
        p.drawLine(QPointF(face.left() + 4, face.top() + 0.5), QPointF(face.right() - 4, face.top() + 0.5));
    }
    // Marked caps get an accent dot 5 px in from the face's top-right corner. The brush is reset
    // afterwards, so later outline drawing is not filled.
    if (s.dot) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour::accent);
        p.drawEllipse(QPointF(face.right() - 5, face.top() + 5), 2.2, 2.2);
        p.setBrush(Qt::NoBrush);
    }
    // The 60 px threshold tells drawLegend to use the larger 11 px font for long words on wide
    // keys.
    drawLegend(p, face, legend, s, r.width() > 60);
}

// --- Icons -----------------------------------------------------------------

QPen iconPen(const QColor& c, qreal width = 1.7)
{
    // Round caps and joins keep short strokes and sharp corners from looking clipped at small
    // sizes. The default width is 1.7 px.
    return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Needs a non-zero (dx, dy), since its length divides.
void arrowHead(QPainter& p, QPointF tip, qreal dx, qreal dy, qreal size)
{
    // Two strokes back from the tip, against the direction (dx, dy).
    const qreal len = std::hypot(dx, dy);
    // For tip (10, 0), direction (1, 0) and size 4, the back point is (6, 0), and the barbs run to
    // (6, 3.2) and (6, -3.2), 0.8 of the size either side.
    const qreal ux = dx / len, uy = dy / len;
    const QPointF back(tip.x() - ux * size, tip.y() - uy * size);
    p.drawLine(tip, QPointF(back.x() - uy * size * 0.8, back.y() + ux * size * 0.8));
    p.drawLine(tip, QPointF(back.x() + uy * size * 0.8, back.y() - ux * size * 0.8));
}

void keycapGlyph(QPainter& p, const QRectF& b, const QColor& c, qreal width)
{
    p.setPen(iconPen(c, width));
    p.drawPath(
        roundedPath(b.adjusted(b.width() * 0.12, b.height() * 0.12, -b.width() * 0.12, -b.height() * 0.12),
                    b.width() * 0.16));
    p.drawPath(
        roundedPath(b.adjusted(b.width() * 0.27, b.height() * 0.22, -b.width() * 0.27, -b.height() * 0.36),
                    b.width() * 0.08));
}

} // namespace

void setFontFamily(const QString& family)
{
    // Only fonts built after this call use the new family. QFonts already made keep the old one.
    g_family = family;
}

// Rounds the requested pixel size and keeps it at least 1. drawIcon's 0.62 × 16 = 9.92 becomes 10,
// and any size under 0.5 becomes 1.
QFont skinFont(qreal pixelSize, bool bold)
{
    QFont f(g_family);
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferFullHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

void drawIcon(QPainter& p, const QRectF& box, const QString& name, const QColor& c)
{
    // save/restore keeps per-icon changes, such as the check's wider pen or the macro's fill
    // brush, from leaking to the caller.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(iconPen(c));
    const QRectF b = box;
    const QPointF m = b.center();
    const qreal s = std::min(b.width(), b.height());
    // Shapes are laid out around the centre in units of h, half the shorter side, so they stay
    // square in a non-square box. A name that matches no branch draws nothing.
    const qreal h = s / 2;
    if (name == QLatin1String("close") || name == QLatin1String("cross")) {
        // In a 16x16 box h is 8, so each arm of the cross reaches 4.4 px from the centre.
        const qreal k = h * 0.55;
        p.drawLine(m + QPointF(-k, -k), m + QPointF(k, k));
        p.drawLine(m + QPointF(-k, k), m + QPointF(k, -k));
    } else if (name == QLatin1String("minimize")) {
        p.drawLine(m + QPointF(-h * 0.55, h * 0.35), m + QPointF(h * 0.55, h * 0.35));
    } else if (name == QLatin1String("menu")) {
        // Three bars, at -0.45h, 0 and +0.45h from the centre.
        for (int i = -1; i <= 1; ++i)
            p.drawLine(m + QPointF(-h * 0.6, i * h * 0.45), m + QPointF(h * 0.6, i * h * 0.45));
    } else if (name == QLatin1String("help")) {
        p.drawEllipse(m, h * 0.8, h * 0.8);
        // The question mark is centred in the whole box, nudged down half a pixel, at 62% of the
        // box side.
        drawText(p, b.translated(0, 0.5), QStringLiteral("?"), skinFont(s * 0.62, true), c);
    } else if (name == QLatin1String("globe")) {
        p.drawEllipse(m, h * 0.8, h * 0.8);
        // The narrow ellipse inside the circle is a meridian, and the line is the equator.
        p.drawEllipse(m, h * 0.34, h * 0.8);
        p.drawLine(m + QPointF(-h * 0.8, 0), m + QPointF(h * 0.8, 0));
    } else if (name == QLatin1String("book")) {
        // An open book: two pages meeting at the spine.
        const qreal w = h * 0.8, top = -h * 0.55, bottom = h * 0.6;
        // The loop mirrors one page outline to the left (-1) and the right (+1). Both meet at the
        // spine line drawn after it.
        for (const qreal side : {-1.0, 1.0}) {
            QPainterPath page;
            page.moveTo(m + QPointF(0, top + h * 0.12));
            page.quadTo(m + QPointF(side * w * 0.5, top - h * 0.08), m + QPointF(side * w, top));
            page.lineTo(m + QPointF(side * w, bottom - h * 0.12));
            page.quadTo(m + QPointF(side * w * 0.5, bottom - h * 0.2), m + QPointF(0, bottom));
            p.drawPath(page);
        }
        p.drawLine(m + QPointF(0, top + h * 0.12), m + QPointF(0, bottom));
    } else if (name == QLatin1String("code")) {
        // "</>": the source code.
        const qreal k = h * 0.5;
        // The two chevrons mirror each other across the centre, and the slash between them leans
        // right.
        p.drawPolyline(
            QPolygonF({m + QPointF(-h * 0.35, -k), m + QPointF(-h * 0.8, 0), m + QPointF(-h * 0.35, k)}));
        p.drawPolyline(
            QPolygonF({m + QPointF(h * 0.35, -k), m + QPointF(h * 0.8, 0), m + QPointF(h * 0.35, k)}));
        p.drawLine(m + QPointF(h * 0.15, -h * 0.7), m + QPointF(-h * 0.15, h * 0.7));
    } else if (name == QLatin1String("plus") || name == QLatin1String("minus")) {
        p.drawLine(m + QPointF(-h * 0.55, 0), m + QPointF(h * 0.55, 0));
        if (name == QLatin1String("plus"))
            p.drawLine(m + QPointF(0, -h * 0.55), m + QPointF(0, h * 0.55));
    } else if (name == QLatin1String("check")) {
        QPainterPath path;
        path.moveTo(m + QPointF(-h * 0.6, 0));
        path.lineTo(m + QPointF(-h * 0.15, h * 0.45));
        path.lineTo(m + QPointF(h * 0.65, -h * 0.45));
        // The thicker pen lasts until drawIcon's restore, because the check is the last thing
        // drawn.
        p.setPen(iconPen(c, 2.2));
        p.drawPath(path);
    } else if (name == QLatin1String("trash")) {
        // Lid line, handle, body and two stripes are drawn as separate open strokes.
        p.drawLine(m + QPointF(-h * 0.65, -h * 0.5), m + QPointF(h * 0.65, -h * 0.5));
        p.drawLine(m + QPointF(-h * 0.2, -h * 0.5), m + QPointF(-h * 0.15, -h * 0.72));
        p.drawLine(m + QPointF(-h * 0.15, -h * 0.72), m + QPointF(h * 0.15, -h * 0.72));
        p.drawLine(m + QPointF(h * 0.15, -h * 0.72), m + QPointF(h * 0.2, -h * 0.5));
        QPainterPath can;
        can.moveTo(m + QPointF(-h * 0.5, -h * 0.5));
        can.lineTo(m + QPointF(-h * 0.4, h * 0.75));
        can.lineTo(m + QPointF(h * 0.4, h * 0.75));
        can.lineTo(m + QPointF(h * 0.5, -h * 0.5));
        p.drawPath(can);
        p.drawLine(m + QPointF(-h * 0.15, -h * 0.2), m + QPointF(-h * 0.12, h * 0.5));
        p.drawLine(m + QPointF(h * 0.15, -h * 0.2), m + QPointF(h * 0.12, h * 0.5));
    } else if (name == QLatin1String("folder")) {
        // The outline steps up from the body to a tab on the left. The line at -0.12h marks the
        // front flap.
        QPainterPath f;
        f.moveTo(m + QPointF(-h * 0.8, h * 0.6));
        f.lineTo(m + QPointF(-h * 0.8, -h * 0.55));
        f.lineTo(m + QPointF(-h * 0.3, -h * 0.55));
        f.lineTo(m + QPointF(-h * 0.15, -h * 0.35));
        f.lineTo(m + QPointF(h * 0.8, -h * 0.35));
        f.lineTo(m + QPointF(h * 0.8, h * 0.6));
        f.closeSubpath();
        p.drawPath(f);
        p.drawLine(m + QPointF(-h * 0.8, -h * 0.12), m + QPointF(h * 0.8, -h * 0.12));
    } else if (name == QLatin1String("doc-plus")) {
        // The page outline is left open at the bottom-right, where the plus drawn after it sits,
        // centred at (0.45h, 0.6h).
        QPainterPath d;
        d.moveTo(m + QPointF(h * 0.1, h * 0.75));
        d.lineTo(m + QPointF(-h * 0.6, h * 0.75));
        d.lineTo(m + QPointF(-h * 0.6, -h * 0.75));
        d.lineTo(m + QPointF(h * 0.2, -h * 0.75));
        d.lineTo(m + QPointF(h * 0.6, -h * 0.35));
        d.lineTo(m + QPointF(h * 0.6, h * 0.05));
        p.drawPath(d);
        p.drawLine(m + QPointF(h * 0.45, h * 0.3), m + QPointF(h * 0.45, h * 0.9));
        p.drawLine(m + QPointF(h * 0.15, h * 0.6), m + QPointF(h * 0.75, h * 0.6));
    } else if (name == QLatin1String("upload") || name == QLatin1String("save")) {
        // A tray with an arrow into it (save) or out of it (apply to the keyboard).
        QPainterPath tray;
        tray.moveTo(m + QPointF(-h * 0.75, h * 0.2));
        tray.lineTo(m + QPointF(-h * 0.75, h * 0.75));
        tray.lineTo(m + QPointF(h * 0.75, h * 0.75));
        tray.lineTo(m + QPointF(h * 0.75, h * 0.2));
        p.drawPath(tray);
        // With h = 8, "upload" runs its arrow from 2.8 px below the centre up to 6.4 px above, out
        // of the tray. "save" runs the same span the other way, down into the tray.
        const bool up = name == QLatin1String("upload");
        const QPointF from = m + QPointF(0, up ? h * 0.35 : -h * 0.8);
        const QPointF to = m + QPointF(0, up ? -h * 0.8 : h * 0.35);
        p.drawLine(from, to);
        arrowHead(p, to, 0, up ? -1 : 1, h * 0.38);
    } else if (name == QLatin1String("eraser")) {
        // The inner save/restore scopes the rotation, so the ground line drawn after restore stays
        // horizontal.
        p.save();
        p.translate(m);
        p.rotate(-40);
        p.drawPath(roundedPath(QRectF(-h * 0.85, -h * 0.38, h * 1.7, h * 0.76), 2));
        p.drawLine(QPointF(-h * 0.1, -h * 0.38), QPointF(-h * 0.1, h * 0.38));
        p.restore();
        p.drawLine(m + QPointF(-h * 0.2, h * 0.8), m + QPointF(h * 0.8, h * 0.8));
    } else if (name == QLatin1String("keyboard")) {
        // The 2.5 px corner radius is fixed and does not scale with the icon.
        p.drawPath(roundedPath(QRectF(m.x() - h * 0.9, m.y() - h * 0.55, h * 1.8, h * 1.1), 2.5));
        p.setPen(iconPen(c, 1.6));
        // Two rows of four dots at x = -0.54h, -0.18h, 0.18h and 0.54h, symmetric about the
        // centre. The bar below is the space bar.
        for (int row = 0; row < 2; ++row)
            for (int i = 0; i < 4; ++i)
                p.drawPoint(m + QPointF(-h * 0.54 + i * h * 0.36, -h * 0.22 + row * h * 0.28));
        p.drawLine(m + QPointF(-h * 0.35, h * 0.3), m + QPointF(h * 0.35, h * 0.3));
    } else if (name == QLatin1String("chip")) {
        p.drawPath(roundedPath(QRectF(m.x() - h * 0.55, m.y() - h * 0.55, h * 1.1, h * 1.1), 2));
        // Three pins on each side, at offsets of -0.3h, 0 and +0.3h, with an upward arrow in the
        // middle of the chip.
        for (int i = -1; i <= 1; ++i) {
            const qreal o = i * h * 0.3;
            p.drawLine(m + QPointF(o, -h * 0.55), m + QPointF(o, -h * 0.8));
            p.drawLine(m + QPointF(o, h * 0.55), m + QPointF(o, h * 0.8));
            p.drawLine(m + QPointF(-h * 0.55, o), m + QPointF(-h * 0.8, o));
            p.drawLine(m + QPointF(h * 0.55, o), m + QPointF(h * 0.8, o));
        }
        p.drawLine(m + QPointF(0, h * 0.28), m + QPointF(0, -h * 0.28));
        arrowHead(p, m + QPointF(0, -h * 0.28), 0, -1, h * 0.2);
    } else if (name == QLatin1String("key")) {
        keycapGlyph(p, b, c, 1.7);
    } else if (name == QLatin1String("macro")) {
        // Three lines at -0.5h, 0 and +0.5h stand for steps, and the filled triangle for playing
        // them back. The brush set here lasts until restore.
        for (int i = 0; i < 3; ++i)
            p.drawLine(m + QPointF(-h * 0.75, (i - 1) * h * 0.5), m + QPointF(h * 0.05, (i - 1) * h * 0.5));
        QPainterPath play;
        play.moveTo(m + QPointF(h * 0.35, -h * 0.35));
        play.lineTo(m + QPointF(h * 0.85, 0));
        play.lineTo(m + QPointF(h * 0.35, h * 0.35));
        play.closeSubpath();
        p.setBrush(c);
        p.drawPath(play);
    } else if (name == QLatin1String("media")) {
        // Two stems joined by a sloping beam, with filled oval note heads at their feet.
        p.drawLine(m + QPointF(-h * 0.25, h * 0.5), m + QPointF(-h * 0.25, -h * 0.7));
        p.drawLine(m + QPointF(-h * 0.25, -h * 0.7), m + QPointF(h * 0.65, -h * 0.85));
        p.drawLine(m + QPointF(h * 0.65, -h * 0.85), m + QPointF(h * 0.65, h * 0.35));
        p.setBrush(c);
        p.drawEllipse(m + QPointF(-h * 0.48, h * 0.52), h * 0.26, h * 0.2);
        p.drawEllipse(m + QPointF(h * 0.42, h * 0.37), h * 0.26, h * 0.2);
    } else if (name == QLatin1String("function")) {
        drawText(p, b, QStringLiteral("fx"), skinFont(s * 0.7, true), c);
    } else if (name == QLatin1String("flip")) {
        // A thinner pen, with one arrow up on the left and one down on the right.
        p.setPen(iconPen(c, 1.5));
        p.drawLine(m + QPointF(-h * 0.35, h * 0.6), m + QPointF(-h * 0.35, -h * 0.6));
        arrowHead(p, m + QPointF(-h * 0.35, -h * 0.6), 0, -1, h * 0.35);
        p.drawLine(m + QPointF(h * 0.35, -h * 0.6), m + QPointF(h * 0.35, h * 0.6));
        arrowHead(p, m + QPointF(h * 0.35, h * 0.6), 0, 1, h * 0.35);
    } else if (name == QLatin1String("profiles")) {
        // Three diamonds spaced 0.42h apart but 0.64h tall, so each overlaps the next like stacked
        // layers.
        for (int i = 0; i < 3; ++i) {
            const qreal y = m.y() - h * 0.45 + i * h * 0.42;
            QPainterPath layer;
            layer.moveTo(m.x() - h * 0.8, y);
            layer.lineTo(m.x(), y - h * 0.32);
            layer.lineTo(m.x() + h * 0.8, y);
            layer.lineTo(m.x(), y + h * 0.32);
            layer.closeSubpath();
            p.drawPath(layer);
        }
    }
    p.restore();
}

QPainterPath windowShape(const Dialog& d)
{
    QPainterPath path;
    // Also clips the header, so a plain rectangular fill follows the window's rounded top corners.
    path.addRoundedRect(QRectF(0, 0, d.width, d.height), d.cornerRadius, d.cornerRadius);
    return path;
}

namespace {

void drawWordmark(QPainter& p, const QRectF& r)
{
    // The 28 px badge is vertically centred in r. The text starts 10 px past it, so its box is r's
    // width minus 38.
    const QRectF badge(r.left(), r.center().y() - 14, 28, 28);
    fillStroke(p, roundedPath(badge, 7), badge, rgb(0x3fd8fa), rgb(0x0f93b6), QColor());
    drawIcon(p, badge.adjusted(5, 5, -5, -5), QStringLiteral("key"), rgb(0x06232c));
    QFont font = skinFont(17, true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2.2);
    drawText(p, QRectF(badge.right() + 10, r.top(), r.width() - 38, r.height()), QStringLiteral("TESMARIN"),
             font, rgb(0xf2f5f8), Qt::AlignLeft | Qt::AlignVCenter);
}

void drawPanel(QPainter& p, const Dialog& d, const Panel& panel)
{
    const QRectF r = toF(panel.rect);
    switch (panel.style) {
    case PanelStyle::Header:
        // The header is filled as a plain rectangle and clipped to the window shape, so its
        // corners match the window. The last row gets a one-pixel divider.
        p.save();
        p.setClipPath(windowShape(d));
        p.fillRect(r, colour::header);
        p.fillRect(QRectF(r.left(), r.bottom() - 1, r.width(), 1), rgb(0x23272e));
        p.restore();
        break;
    case PanelStyle::Wordmark:
        drawWordmark(p, r);
        break;
    case PanelStyle::Card:
        // The path is inset half a pixel for the stroke, but the gradient box is r. With equal
        // colours the fill is flat, so the difference does not show.
        fillStroke(p, roundedPath(r.adjusted(0.5, 0.5, -0.5, -0.5), 10), r, colour::card, colour::card,
                   rgb(0x272b33));
        break;
    case PanelStyle::Plate: {
        const QRectF box = r.adjusted(0.5, 0.5, -0.5, -0.5);
        fillStroke(p, roundedPath(box, 14), box, colour::plate, colour::plate, rgb(0x262a31));
        // A lighter lower lip, as of a plate seen slightly from the front.
        p.setPen(QPen(rgb(0x1a1d22), 1));
        p.drawLine(QPointF(box.left() + 14, box.bottom() - 1), QPointF(box.right() - 14, box.bottom() - 1));
        break;
    }
    case PanelStyle::Well:
        fillStroke(p, roundedPath(r.adjusted(0.5, 0.5, -0.5, -0.5), 6), r, rgb(0x0e1013), rgb(0x0e1013),
                   rgb(0x2a2e36));
        break;
    case PanelStyle::Footer:
        // The footer is neither clipped nor rounded, so it relies on its place in the layout.
        p.fillRect(r, rgb(0x23272e));
        break;
    }
}

void drawSegment(QPainter& p, const QRectF& r, Look look, const QString& label)
{
    // Labels look like "first:Key", "mid:Media" or "last:Macro". The prefix rounds only the outer
    // corners of the end segments (7 px), and middle segments stay square.
    const bool first = label.startsWith(QLatin1String("first"));
    const bool last = label.startsWith(QLatin1String("last"));
    const qreal rl = first ? 7 : 0;
    const qreal rr = last ? 7 : 0;
    const FaceStyle s = buttonFace(look, false);
    drawButtonFace(p, r, s, rl, rr, rr, rl);
    // The caption is everything after the first colon. A label with no colon draws the face with
    // no text.
    const int colon = label.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        const QString text = label.mid(colon + 1);
        // Normal and Marked captions get fixed colours; other looks use the face's content colour.
        QColor c = look == Look::Normal ? rgb(0xc9d0d7) : look == Look::Marked ? rgb(0xffffff) : s.content;
        drawText(p, r.translated(0, s.dy), text, skinFont(12, look == Look::Marked), c);
    }
}

void drawToolIcon(QPainter& p, const QRectF& r, Look look, const QString& icon)
{
    QColor bg, fg;
    switch (look) {
    case Look::Hover:
        // Only hover and press draw a background. The "close" icon gets its own background
        // colours.
        bg = icon == QLatin1String("close") ? rgb(0xd8434b) : rgb(0x2c3038);
        fg = rgb(0xffffff);
        break;
    case Look::Pressed:
        bg = icon == QLatin1String("close") ? rgb(0xa8323a) : colour::accent;
        fg = icon == QLatin1String("close") ? rgb(0xffffff) : rgb(0x05161c);
        break;
    case Look::Disabled:
        fg = rgb(0x3d424a);
        break;
    case Look::Normal:
    case Look::Marked:
        fg = rgb(0xa6afb9);
        break;
    }
    if (bg.isValid())
        p.fillPath(roundedPath(r.adjusted(1, 1, -1, -1), 7), bg);
    // The icon is inset 7 px on every side, whatever the look.
    drawIcon(p, r.adjusted(7, 7, -7, -7), icon, fg);
}

void drawLockLed(QPainter& p, const QRectF& r, Look look, const QString& label)
{
    // Marked means the lock is on. Everything else draws the unlit LED.
    const bool lit = look == Look::Marked;
    fillStroke(p, roundedPath(r.adjusted(0.5, 0.5, -0.5, -0.5), 6), r, rgb(0x15181c), rgb(0x121418),
               rgb(0x22262d));
    const QPointF dot(r.left() + 11, r.center().y());
    if (lit) {
        // The glow fades from alpha 120 at the dot to fully transparent 9 px out, under the 3.5 px
        // dot.
        QRadialGradient glow(dot, 9);
        QColor a = colour::accent;
        a.setAlpha(120);
        glow.setColorAt(0, a);
        a.setAlpha(0);
        glow.setColorAt(1, a);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(dot, 9, 9);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(lit ? rgb(0x7fe6fc) : rgb(0x2c3037));
    p.drawEllipse(dot, 3.5, 3.5);
    p.setBrush(Qt::NoBrush);
    // The label starts 18 px in, clear of the dot and its glow.
    drawText(p, QRectF(r.left() + 18, r.top(), r.width() - 20, r.height()), label, skinFont(9, true),
             lit ? rgb(0xe9fbff) : rgb(0x6f7884));
}

void drawBankLed(QPainter& p, const QRectF& r, Look look)
{
    // Marked selects bank B, and any other look lights bank A.
    const bool bankB = look == Look::Marked;
    fillStroke(p, roundedPath(r.adjusted(0.5, 0.5, -0.5, -0.5), 6), r, rgb(0x15181c), rgb(0x121418),
               rgb(0x22262d));
    // Each half is inset 3 px from the edge and 1 px from the centre line, leaving a 2 px gap
    // between them.
    const QRectF halves[2] = {QRectF(r.left() + 3, r.top() + 3, r.width() / 2 - 4, r.height() - 6),
                              QRectF(r.center().x() + 1, r.top() + 3, r.width() / 2 - 4, r.height() - 6)};
    const QString names[2] = {QStringLiteral("A"), QStringLiteral("B")};
    for (int i = 0; i < 2; ++i) {
        // With bankB false, only i = 0 (A) is on. With bankB true, only i = 1 (B) is.
        const bool on = (i == 1) == bankB;
        if (on)
            fillStroke(p, roundedPath(halves[i].adjusted(0.5, 0.5, -0.5, -0.5), 4), halves[i], rgb(0x10708a),
                       rgb(0x0b5669), colour::accent);
        drawText(p, halves[i], names[i], skinFont(12, true), on ? rgb(0xffffff) : rgb(0x59616b));
    }
}

void drawFlipBar(QPainter& p, const QRectF& r, Look look)
{
    const bool on = look == Look::Marked;
    const qreal y = r.center().y() - 2;
    // A bracket open at the bottom, with 5 px legs, drawn in the accent colour only when Marked.
    QPainterPath bracket;
    bracket.moveTo(r.left() + 2, y + 5);
    bracket.lineTo(r.left() + 2, y);
    bracket.lineTo(r.right() - 2, y);
    bracket.lineTo(r.right() - 2, y + 5);
    p.setPen(iconPen(on ? colour::accent : rgb(0x3a3f48), 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(bracket);
}

void drawPagePanel(QPainter& p, const QRectF& r, Page page)
{
    fillStroke(p, roundedPath(r.adjusted(0.5, 0.5, -0.5, -0.5), 10), r, rgb(0x181b20), rgb(0x181b20),
               rgb(0x2a2e36));
    // A large faint sign of the page, clear of the page's prompt and input.
    const char* icon = nullptr;
    // The macro pages return after the panel itself and get no large icon.
    switch (page) {
    case Page::Key:
    case Page::None:
        icon = "key";
        break;
    case Page::Media:
        icon = "media";
        break;
    case Page::Function:
        icon = "function";
        break;
    case Page::Macro:
    case Page::MacroOnly:
        return;
    }
    p.save();
    // The 24-unit icon box becomes a 130 px square at (381, 117) inside the panel. The pen scales
    // too, so the default 1.7 px stroke becomes about 9.2 px.
    p.translate(r.left() + 381, r.top() + 117);
    p.scale(130 / 24.0, 130 / 24.0);
    drawIcon(p, QRectF(0, 0, 24, 24), QString::fromLatin1(icon), rgb(0x20242a));
    p.restore();
}

void drawTitleArt(QPainter& p, const QRectF& r, Page page)
{
    fillStroke(p, roundedPath(r, 10), r, rgb(0x3fd8fa), rgb(0x0f8fb3), QColor());
    // Only the macro-only page shows the macro icon. Every other page shows the key.
    const QString icon = page == Page::MacroOnly ? QStringLiteral("macro") : QStringLiteral("key");
    drawIcon(p, r.adjusted(9, 9, -9, -9), icon, rgb(0x05222b));
}

} // namespace

void drawSurface(QPainter& p, const Dialog& d)
{
    // Order matters: background first, then panels in list order, so later panels cover earlier
    // ones. The border goes last, so no panel can cover it.
    p.fillRect(QRect(0, 0, d.width, d.height), colour::window);
    for (const Panel& panel : d.panels)
        drawPanel(p, d, panel);
    p.setPen(QPen(rgb(0x2b2f37), 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel offset and 0.5 smaller radius keep the one-pixel border inside the rounded
    // window shape.
    p.drawRoundedRect(QRectF(0.5, 0.5, d.width - 1, d.height - 1), d.cornerRadius - 0.5,
                      d.cornerRadius - 0.5);
}

void drawControl(QPainter& p, const Control& c, Look look, Page page, const QString& version)
{
    const QRectF r = toF(c.rect);
    const QString label = QString::fromStdString(c.label);
    // All drawing for one control is bracketed by save/restore, so helpers may change pen, brush
    // and hints freely. Place and Blank draw nothing. page is used only by PagePanel and TitleArt,
    // and version only by Version.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    switch (c.art) {
    case Art::Place:
    case Art::Blank:
        break;
    case Art::Keycap:
        drawKeycap(p, r, look, label);
        break;
    case Art::Button:
    case Art::PrimaryButton: {
        const FaceStyle s = buttonFace(look, c.art == Art::PrimaryButton);
        drawButtonFace(p, r, s, 7);
        // A "record" button gets a dot 16 px from its left edge, which sinks with the face when
        // pressed.
        if (label == QLatin1String("record")) {
            p.setPen(Qt::NoPen);
            p.setBrush(look == Look::Disabled ? rgb(0x5a3a3c) : rgb(0xff5a5f));
            p.drawEllipse(QPointF(r.left() + 16, r.center().y() + s.dy), 4.5, 4.5);
        }
        break;
    }
    case Art::Segment:
    case Art::LabelSegment:
        drawSegment(p, r, look, label);
        break;
    case Art::ToolIcon:
        drawToolIcon(p, r, look, label);
        break;
    case Art::IconButton: {
        // Labels look like "save" or "save:primary". section() takes the text before the first
        // colon as the icon name.
        const bool primary = label.endsWith(QLatin1String(":primary"));
        const QString icon = label.section(QLatin1Char(':'), 0, 0);
        const FaceStyle s = buttonFace(look, primary);
        drawButtonFace(p, r, s, 7);
        // The icon side is 26 px on buttons at least 48 high and 20 px otherwise, capped at the
        // shorter side minus 12. A 30x30 button gives min(20, 18) = 18.
        const qreal side = std::min<qreal>(r.height() >= 48 ? 26 : 20, std::min(r.width(), r.height()) - 12);
        const QRectF box(r.center().x() - side / 2, r.center().y() - side / 2 + s.dy, side, side);
        drawIcon(p, box, icon, iconColour(look, primary));
        break;
    }
    case Art::Field: {
        FaceStyle s = buttonFace(look, false);
        // Normal and Marked fields share one dark, inset-looking face. Hover, Pressed and Disabled
        // reuse the plain button faces.
        if (look == Look::Normal || look == Look::Marked)
            s = {rgb(0x0f1114), rgb(0x111317), rgb(0x2c3038), kCaptionNormal};
        drawButtonFace(p, r, s, 7);
        const QColor icon = look == Look::Normal || look == Look::Marked ? rgb(0x7d8792) : s.content;
        drawIcon(p, QRectF(r.right() - 28, r.center().y() - 8 + s.dy, 16, 16), QStringLiteral("profiles"),
                 icon);
        break;
    }
    case Art::LockLed:
        drawLockLed(p, r, look, label);
        break;
    case Art::BankLed:
        drawBankLed(p, r, look);
        break;
    case Art::FlipBar:
        drawFlipBar(p, r, look);
        break;
    case Art::FlipToggle: {
        const FaceStyle s = buttonFace(look, false);
        drawButtonFace(p, r, s, 5);
        // The icon box is inset 6 px horizontally and 3 px vertically, and moves down with a
        // pressed face.
        drawIcon(p, r.adjusted(6, 3 + s.dy, -6, -3 + s.dy), QStringLiteral("flip"), iconColour(look, false));
        break;
    }
    case Art::Version:
        drawText(p, r, QStringLiteral("Tesmarin ") + version, skinFont(11), rgb(0x6b7480),
                 Qt::AlignLeft | Qt::AlignVCenter);
        break;
    case Art::Tab: {
        FaceStyle s = buttonFace(look, false);
        // Only the Normal tab gets a darker face. The other looks use the standard button faces.
        if (look == Look::Normal)
            s = {rgb(0x1f2228), rgb(0x1b1e23), rgb(0x2a2e35), kCaptionNormal};
        drawButtonFace(p, r, s, 8);
        const QColor icon = look == Look::Normal ? rgb(0x8a949f) : iconColour(look, false);
        drawIcon(p, QRectF(r.left() + 14, r.center().y() - 8 + s.dy, 16, 16), label, icon);
        break;
    }
    case Art::PagePanel:
        drawPagePanel(p, r, page);
        break;
    case Art::TitleArt:
        drawTitleArt(p, r, page);
        break;
    }
    p.restore();
}

// --- Separate pictures -------------------------------------------------------

QImage arrowPicture(const Dialog& mainDialog)
{
    // One triangle per origin on a plate-coloured image. A key starting with "UP" points up and
    // any other points down. A key ending in '1' is drawn in the accent colour. For a 20x20
    // origin, k = 7.2: the apex sits 7.2 px from the centre and the base 5.04 px on the other
    // side, 7.92 px to each side.
    QImage img(kArrowPictureWidth, kArrowPictureHeight, QImage::Format_RGB32);
    img.fill(colour::plate);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    for (const Origin& o : mainDialog.origins) {
        const int w = o.rect.w, h = o.rect.h;
        const QString key = QString::fromStdString(o.key);
        const bool up = key.startsWith(QLatin1String("UP"));
        const bool variantOne = key.endsWith(QLatin1Char('1'));
        // Each origin's box is drawn one pixel up and to the left of its stated position.
        const QRectF box(o.rect.x - 1, o.rect.y - 1, w, h);
        QPainterPath tri;
        const QPointF m = box.center();
        const qreal k = std::min(w, h) * 0.36;
        if (up) {
            tri.moveTo(m + QPointF(0, -k));
            tri.lineTo(m + QPointF(k * 1.1, k * 0.7));
            tri.lineTo(m + QPointF(-k * 1.1, k * 0.7));
        } else {
            tri.moveTo(m + QPointF(0, k));
            tri.lineTo(m + QPointF(k * 1.1, -k * 0.7));
            tri.lineTo(m + QPointF(-k * 1.1, -k * 0.7));
        }
        tri.closeSubpath();
        p.fillPath(tri, variantOne ? colour::accent : rgb(0x6b7480));
    }
    return img;
}

namespace {

// A small picture on the flat colour of the surface it will be shown on.
template <typename Draw> QImage picture(int w, int h, const QColor& background, Draw draw)
{
    // RGB32 has no alpha, so the background must be the colour of the surface the picture will be
    // shown on. Antialiased edges blend into it.
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(background);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return img;
}

// The lighting fold: it shows or hides the panel, it turns nothing on or off,
// so it is drawn as a fold: a chevron pointing down while the panel is
// folded away, up while it is open.
QImage toggle(bool open)
{
    // Called with open for the look of the open panel, so "dengdown" gets the marked face and an
    // upward chevron.
    return picture(kToggleW, kToggleH, colour::card, [&](QPainter& p) {
        const QRectF r(1.5, 1.5, kToggleW - 3, kToggleH - 3);
        drawButtonFace(p, r, buttonFace(open ? Look::Marked : Look::Normal, false), 6);
        p.setPen(iconPen(open ? rgb(0xffffff) : rgb(0xaab3bc), 2.2));
        p.setBrush(Qt::NoBrush);
        const QPointF m = r.center();
        // Flipping h flips the chevron. Closed (h = 4) gives points (-8, -4), (0, 4), (8, -4),
        // pointing down. Open (h = -4) points up.
        const qreal w = 8, h = open ? -4 : 4;
        const QPointF chevron[] = {m + QPointF(-w, -h), m + QPointF(0, h), m + QPointF(w, -h)};
        p.drawPolyline(chevron, 3);
    });
}

// Direction pictures: up = not chosen, down = chosen.
QImage directionPicture(const QString& glyph, bool chosen)
{
    // A glyph name not listed below draws the face with no arrow.
    return picture(kDirectionW, kDirectionH, colour::card, [&](QPainter& p) {
        const QRectF r(0, 0, kDirectionW, kDirectionH);
        const FaceStyle s = chosen ? buttonFace(Look::Marked, false) : buttonFace(Look::Normal, false);
        drawButtonFace(p, r, s, 6);
        const QColor c = chosen ? rgb(0xffffff) : rgb(0xaab3bc);
        p.setPen(iconPen(c, 1.8));
        const QPointF m = r.center();
        auto arrow = [&](QPointF from, QPointF to) {
            p.drawLine(from, to);
            arrowHead(p, to, to.x() - from.x(), to.y() - from.y(), 4);
        };
        if (glyph == QLatin1String("left"))
            arrow(m + QPointF(7, 0), m + QPointF(-7, 0));
        else if (glyph == QLatin1String("right"))
            arrow(m + QPointF(-7, 0), m + QPointF(7, 0));
        else if (glyph == QLatin1String("up"))
            arrow(m + QPointF(0, 6), m + QPointF(0, -6));
        else if (glyph == QLatin1String("down"))
            arrow(m + QPointF(0, -6), m + QPointF(0, 6));
        else if (glyph == QLatin1String("spread")) {
            // "spread" arrows start 2 px from the centre and point outward. "gather" arrows end 4
            // px from the centre around a dot.
            arrow(m + QPointF(-2, 0), m + QPointF(-10, 0));
            arrow(m + QPointF(2, 0), m + QPointF(10, 0));
        } else if (glyph == QLatin1String("gather")) {
            arrow(m + QPointF(-11, 0), m + QPointF(-4, 0));
            arrow(m + QPointF(11, 0), m + QPointF(4, 0));
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawEllipse(m, 1.6, 1.6);
        }
    });
}

QImage levelPicture(int level)
{
    return picture(kSliderW, kSliderH, colour::card, [&](QPainter& p) {
        const qreal left = 10, right = kSliderW - 10, y = kSliderH / 2.0;
        // The sliders have five positions; pictures past the last one show it.
        const int stop = std::min(level, 4);
        const qreal x = left + (right - left) * stop / 4.0;
        const QRectF track(left, y - 2, right - left, 4);
        p.fillPath(roundedPath(track, 2), rgb(0x2c3038));
        // At stop 0 no fill is drawn, since the filled part would have zero width.
        if (stop > 0) {
            const QRectF filled(left, y - 2, x - left, 4);
            QLinearGradient g(filled.topLeft(), filled.topRight());
            g.setColorAt(0, rgb(0x1590b3));
            g.setColorAt(1, colour::accent);
            p.fillPath(roundedPath(filled, 2), g);
        }
        for (int i = 0; i <= 4; ++i) {
            const qreal tx = left + (right - left) * i / 4.0;
            p.setPen(Qt::NoPen);
            // Ticks up to and including the knob's position are lit.
            p.setBrush(i <= stop ? rgb(0x9feaf9) : rgb(0x40454e));
            p.drawEllipse(QPointF(tx, y), 1.6, 1.6);
        }
        p.setBrush(rgb(0xf4fbfd));
        p.setPen(QPen(colour::accent, 2));
        p.drawEllipse(QPointF(x, y), 7, 7);
    });
}

QImage busyFrame(int frame)
{
    // drawArc takes sixteenths of a degree. Frame 0 starts at twelve o'clock and each frame moves
    // the start 36° clockwise, so ten frames make a turn. Each frame shows a 110° arc, going
    // clockwise. The 4 px inset keeps the 3 px round-capped pen inside the image.
    return picture(kBusyW, kBusyH, colour::window, [&](QPainter& p) {
        const QRectF ring(4, 4, kBusyW - 8, kBusyH - 8);
        p.setPen(QPen(rgb(0x2a2e35), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawEllipse(ring);
        p.setPen(QPen(colour::accent, 3, Qt::SolidLine, Qt::RoundCap));
        // Ten frames a turn, clockwise.
        p.drawArc(ring, (90 - frame * 36) * 16, -110 * 16);
    });
}

QImage roundButton(bool active)
{
    // The two looks differ only in colours and ring width; both are a 11.5 px disc with a 3.5 px
    // centre dot.
    return picture(kRoundW, kRoundH, colour::card, [&](QPainter& p) {
        const QPointF m(kRoundW / 2.0, kRoundH / 2.0);
        if (active) {
            p.setPen(QPen(rgb(0x5fe0fb), 1));
            p.setBrush(colour::accent);
        } else {
            p.setPen(QPen(rgb(0x3d424b), 1.5));
            p.setBrush(rgb(0x24272d));
        }
        p.drawEllipse(m, 11.5, 11.5);
        p.setPen(Qt::NoPen);
        p.setBrush(active ? rgb(0xffffff) : rgb(0x6c7580));
        p.drawEllipse(m, 3.5, 3.5);
    });
}

// Tool pictures of the user mode: light keys (1) and darken keys (2).
QImage toolPicture(int tool, bool chosen)
{
    return picture(kDirectionW, kDirectionH, colour::card, [&](QPainter& p) {
        const QRectF r(0, 0, kDirectionW, kDirectionH);
        drawButtonFace(p, r, chosen ? buttonFace(Look::Marked, false) : buttonFace(Look::Normal, false), 6);
        const QRectF key(r.center().x() - 7, r.center().y() - 7, 14, 14);
        const QColor line = chosen ? rgb(0xffffff) : rgb(0xaab3bc);
        // Tool 1 draws a light key with eight rays, 45° apart, running from 9.5 to 11.5 px out.
        // Any other tool number draws the dark key with a diagonal stroke.
        if (tool == 1) {
            p.setPen(Qt::NoPen);
            p.setBrush(chosen ? rgb(0xaef1ff) : rgb(0x8ed8ea));
            p.drawPath(roundedPath(key, 3));
            p.setPen(iconPen(line, 1.2));
            for (int i = 0; i < 8; ++i) {
                const qreal a = i * M_PI / 4;
                const QPointF d(std::cos(a), std::sin(a));
                p.drawLine(r.center() + d * 9.5, r.center() + d * 11.5);
            }
        } else {
            p.setPen(iconPen(line, 1.4));
            p.setBrush(rgb(0x111317));
            p.drawPath(roundedPath(key, 3));
            p.drawLine(key.topLeft() + QPointF(3, 3), key.bottomRight() - QPointF(3, 3));
        }
    });
}

QImage swatch(const QColor& c, bool chosen)
{
    return picture(kSwatchW, kSwatchH, colour::card, [&](QPainter& p) {
        const QPointF m(kSwatchW / 2.0, kSwatchH / 2.0);
        // A chosen swatch shrinks from radius 9 to 7.5 inside a white ring of radius 10.5, leaving
        // a gap of background between them.
        if (chosen) {
            p.setPen(QPen(rgb(0xffffff), 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(m, 10.5, 10.5);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(m, chosen ? 7.5 : 9, chosen ? 7.5 : 9);
    });
}

} // namespace

std::vector<std::pair<QString, QImage>> lightingPictures()
{
    // Returns file names paired with images, in a fixed order: fold toggles, direction pairs,
    // levels, busy frames, round button, tool pairs, then colour pairs.
    std::vector<std::pair<QString, QImage>> out;
    out.emplace_back(QStringLiteral("dengup.bmp"), toggle(false));
    out.emplace_back(QStringLiteral("dengdown.bmp"), toggle(true));
    // Each entry is the file's base name and the glyph drawn for it.
    const char* const directions[][2] = {{"left", "left"},     {"right", "right"}, {"kuosan", "spread"},
                                         {"julong", "gather"}, {"up", "up"},       {"down", "down"}};
    for (const auto& [name, glyph] : directions) {
        const QString base = QString::fromLatin1(name);
        const QString g = QString::fromLatin1(glyph);
        // kuosan/julong name their chosen look "...down" and the other the plain name.
        const bool plain = base == QLatin1String("kuosan") || base == QLatin1String("julong");
        // "left" yields "leftup.bmp" and "leftdown.bmp", while "kuosan" yields "kuosan.bmp" and
        // "kuosandown.bmp".
        out.emplace_back(plain ? base + QStringLiteral(".bmp") : base + QStringLiteral("up.bmp"),
                         directionPicture(g, false));
        out.emplace_back(base + QStringLiteral("down.bmp"), directionPicture(g, true));
    }
    for (int level = 0; level < kLevelPictures; ++level)
        out.emplace_back(QString::number(level) + QStringLiteral(".bmp"), levelPicture(level));
    for (int frame = 0; frame < kBusyFrames; ++frame)
        out.emplace_back(QStringLiteral("jdt%1.bmp").arg(frame + 1), busyFrame(frame));
    out.emplace_back(QStringLiteral("sjsup.bmp"), roundButton(false));
    out.emplace_back(QStringLiteral("sjsdown.bmp"), roundButton(true));
    for (int tool = 1; tool <= 2; ++tool) {
        out.emplace_back(QStringLiteral("user%1up.bmp").arg(tool), toolPicture(tool, false));
        out.emplace_back(QStringLiteral("user%1down.bmp").arg(tool), toolPicture(tool, true));
    }
    // Each colour gets a plain swatch and a chosen one whose name adds "ok".
    const std::pair<const char*, unsigned> colours[] = {
        {"hong", 0xff4d4f}, {"huang", 0xffd43b}, {"lv", 0x40c057}, {"lan", 0x339af0}};
    for (const auto& [name, value] : colours) {
        out.emplace_back(QString::fromLatin1(name) + QStringLiteral(".bmp"), swatch(rgb(value), false));
        out.emplace_back(QString::fromLatin1(name) + QStringLiteral("ok.bmp"), swatch(rgb(value), true));
    }
    return out;
}

QImage colourField(int width, int height)
{
    // Every pixel is written in the loop, so the image is never filled first.
    QImage img(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        // Brightness falls linearly from 1.0 on the top row to 0.15 on the bottom one. With height
        // 101, row 50 gets 0.575. max(1, …) keeps a one-row image from dividing by zero.
        const double value = 1.0 - 0.85 * y / std::max(1, height - 1);
        // Hue runs from 0 up to (width-1)/width across the row, so the right edge never wraps back
        // to the first hue.
        for (int x = 0; x < width; ++x)
            line[x] = QColor::fromHsvF(static_cast<float>(x) / width, 0.85f, static_cast<float>(value)).rgb();
    }
    return img;
}

QImage colourSwatches(int width, int height)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(colour::window);
    QPainter p(&img);
    const int columns = 8, rows = 4;
    // Cells are fractional; each is painted 4 px smaller on every side, leaving the window colour
    // between them. For width 400, cells are 50 px apart and 42 px wide.
    const qreal cw = width / static_cast<qreal>(columns), ch = height / static_cast<qreal>(rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            // Hue changes by column. Rows go from saturation 0.9 and value 1.0 on row 0 down to
            // 0.3 and 0.46 on row 3.
            const QColor colourCell =
                QColor::fromHsvF(static_cast<float>(c) / columns, 0.9f - 0.2f * r, 1.0f - 0.18f * r);
            p.fillRect(QRectF(c * cw + 4, r * ch + 4, cw - 8, ch - 8), colourCell);
        }
    return img;
}

} // namespace tesmarin::skin
