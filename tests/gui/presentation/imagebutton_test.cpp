/*
 * Tests CImageButton, which draws its face as a piece cut from a whole-dialog picture at its
 * origin and picks one of several looks by a fixed precedence of states. It can also draw a frame
 * instead of the face, draw a styled and possibly rotated caption, and show its tooltip after a
 * delay; CPictureCache is checked for decoding each file once. The solid helper makes
 * single-colour pictures, so the centre pixel names the look that was drawn. The coordinates
 * helper encodes each position in its colour, so the cut offset can be read back. hover sends
 * enter and leave events straight to the button, so no real pointer is needed.
 */
#include "widgets/imagebutton.h"
#include "widgets/picturecache.h"

#include "skinfixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace tesmarin::widgets;
using tesmarin::presentation::test::filled;
using tesmarin::presentation::test::SkinFolder;

namespace {

QPixmap solid(QColor colour)
{
    return QPixmap::fromImage(filled(120, 80, colour));
}

// A whole-dialog picture whose pixel at x, y has red x and green y.
QPixmap coordinates()
{
    QImage image(120, 80, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x, y, 0));
    return QPixmap::fromImage(image);
}

void hover(CImageButton& button, bool on)
{
    if (on) {
        // The enter event is delivered directly at local (2, 2), which works even while the button
        // is not shown.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), button.mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(&button, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&button, &leave);
    }
}

QColor centre(CImageButton& button)
{
    const QImage image = button.grab().toImage();
    // Sampling the centre keeps away from the edges, where a frame or cut border could differ.
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Each look gets its own colour, so the drawn pixel shows which look was picked.
const QColor kNormal(10, 20, 30), kHover(40, 50, 60), kPressed(70, 80, 90), kDisabled(100, 110, 120),
    kSelected(130, 140, 150), kFirst(160, 170, 180), kSecond(190, 200, 210);

struct LookCase
{
    const char* name;
    bool disabled, alternatives, second, down, hovered, selected;
    CImageButton::Look look;
    QColor colour;
};

class ImageButtonLook : public testing::TestWithParam<LookCase>
{
};

void PrintTo(const LookCase& c, std::ostream* os)
{
    *os << c.name;
}

TEST_P(ImageButtonLook, FollowsThePrecedenceOfStates)
{
    const LookCase& c = GetParam();
    CImageButton button;
    button.setGeometry(0, 0, 20, 10);
    // With single-colour pictures the origin (11, 21) does not change the sampled colour; it only
    // has to keep the cut inside the picture.
    button.setLooks({solid(kNormal), solid(kHover), solid(kPressed), solid(kDisabled), solid(kSelected)},
                    QPoint(11, 21));
    if (c.alternatives) {
        button.setAlternatives(solid(kFirst), solid(kSecond));
        button.setAlternative(c.second ? CImageButton::Alternative::Second
                                       : CImageButton::Alternative::First);
    }
    button.setSelected(c.selected);
    hover(button, c.hovered);
    button.setDown(c.down);
    button.setEnabled(!c.disabled);

    EXPECT_EQ(button.currentLook(), c.look);
    EXPECT_EQ(centre(button), c.colour);
}

// The cases set out the precedence: Disabled beats both alternatives, an alternative beats
// Pressed, Pressed beats Hover, Hover beats Selected, and Selected beats Normal.
INSTANTIATE_TEST_SUITE_P(Cases, ImageButtonLook,
                         testing::Values(LookCase{"Normal", false, false, false, false, false, false,
                                                  CImageButton::Look::Normal, kNormal},
                                         LookCase{"Selected", false, false, false, false, false, true,
                                                  CImageButton::Look::Selected, kSelected},
                                         LookCase{"HoverBeatsSelected", false, false, false, false, true,
                                                  true, CImageButton::Look::Hover, kHover},
                                         LookCase{"PressedBeatsHover", false, false, false, true, true, true,
                                                  CImageButton::Look::Pressed, kPressed},
                                         LookCase{"FirstAlternativeBeatsPressed", false, true, false, true,
                                                  true, true, CImageButton::Look::FirstAlternative, kFirst},
                                         LookCase{"SecondAlternative", false, true, true, false, false, false,
                                                  CImageButton::Look::SecondAlternative, kSecond},
                                         LookCase{"DisabledBeatsAll", true, true, true, true, true, true,
                                                  CImageButton::Look::Disabled, kDisabled},
                                         LookCase{"Disabled", true, false, false, false, false, false,
                                                  CImageButton::Look::Disabled, kDisabled}),
                         [](const testing::TestParamInfo<LookCase>& info) { return info.param.name; });

TEST(ImageButton, CutsItsFaceOneToTheLeftAndAboveItsOrigin)
{
    const QPixmap picture = coordinates();
    CImageButton button;
    button.setGeometry(0, 0, 10, 8);
    // With origin (20, 30) the face's pixel (0, 0) shows the picture at (19, 29), and pixel (9, 7)
    // shows (28, 36).
    button.setLooks({picture, picture, picture, picture, picture}, QPoint(20, 30));
    QImage face = button.grab().toImage();
    EXPECT_EQ(face.pixelColor(0, 0), QColor(19, 29, 0));
    EXPECT_EQ(face.pixelColor(9, 7), QColor(28, 36, 0));

    // A face partly outside the picture shows what is inside.
    button.setOrigin(QPoint(0, 0));
    face = button.grab().toImage();
    // With origin (0, 0) the cut starts at (-1, -1), so face pixel (1, 1) shows picture (0, 0) and
    // pixel (9, 7) shows (8, 6).
    EXPECT_EQ(face.pixelColor(1, 1), QColor(0, 0, 0));
    EXPECT_EQ(face.pixelColor(9, 7), QColor(8, 6, 0));
}

TEST(ImageButton, FrameModeDrawsATwoPixelFrameInsteadOfTheFace)
{
    CImageButton button;
    button.setGeometry(0, 0, 20, 12);
    button.setLooks({solid(kNormal), solid(kHover), solid(kPressed), solid(kDisabled), solid(kSelected)},
                    QPoint(1, 1));
    button.setFrame(QColor(0, 255, 0));
    QImage image = button.grab().toImage();
    // The corners and the edge middles at depth 0 and 1 are all green, which fixes the frame at
    // two pixels wide.
    for (const QPoint p : {QPoint(0, 0), QPoint(1, 1), QPoint(19, 11), QPoint(18, 10), QPoint(10, 0),
                           QPoint(0, 6), QPoint(10, 11), QPoint(19, 6)})
        EXPECT_EQ(image.pixelColor(p), QColor(0, 255, 0)) << p.x() << "," << p.y();
    for (const QPoint p : {QPoint(2, 2), QPoint(10, 6), QPoint(17, 9)}) {
        EXPECT_NE(image.pixelColor(p), QColor(0, 255, 0)) << p.x() << "," << p.y();
        // Inside the frame the face is not drawn either, so the interior is neither the frame
        // colour nor the normal look.
        EXPECT_NE(image.pixelColor(p), kNormal) << p.x() << "," << p.y();
    }

    button.clearFrame();
    EXPECT_FALSE(button.frame().has_value());
    image = button.grab().toImage();
    EXPECT_EQ(image.pixelColor(0, 0), kNormal);
    EXPECT_EQ(image.pixelColor(10, 6), kNormal);
}

// The bounding box of the pixels drawn in exactly that colour.
QRect pixelsOf(const QImage& image, QColor colour)
{
    // A default QRect is null, and each 1 x 1 union grows the box, so the result stays empty when
    // the colour never appears.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour)
                box |= QRect(x, y, 1, 1);
    return box;
}

TEST(ImageButton, DrawsItsCaptionInTheColourOfItsState)
{
    CImageButton button;
    button.setGeometry(0, 0, 160, 60);
    button.setLooks(
        {solid(Qt::black), solid(Qt::black), solid(Qt::black), solid(Qt::black), solid(Qt::black)});
    button.setText("WMW");
    CaptionStyle style;
    style.family = "DejaVu Sans";
    style.pointSize = 20;
    style.weight = 900;
    // colorFromBgr reads the value as blue, green, red; for example 0x622245 gives red 0x45, green
    // 0x22 and blue 0x62, which the check below confirms.
    style.normal = colorFromBgr(0xE4E4E4);
    style.hover = colorFromBgr(0x622245);
    style.pressed = colorFromBgr(0x262A83);
    style.disabled = colorFromBgr(0x446053);
    button.setCaptionStyle(style);
    EXPECT_EQ(style.hover, QColor(0x45, 0x22, 0x62));

    const QRect normal = pixelsOf(button.grab().toImage(), style.normal);
    ASSERT_FALSE(normal.isEmpty());
    // On the 160 x 60 button the centred caption's box should sit within 3 pixels of (80, 30).
    EXPECT_NEAR(normal.center().x(), 80, 3); // centred
    EXPECT_NEAR(normal.center().y(), 30, 3);

    hover(button, true);
    EXPECT_FALSE(pixelsOf(button.grab().toImage(), style.hover).isEmpty());
    EXPECT_TRUE(pixelsOf(button.grab().toImage(), style.normal).isEmpty());
    button.setDown(true);
    EXPECT_FALSE(pixelsOf(button.grab().toImage(), style.pressed).isEmpty());
    button.setDown(false);
    // A window hiding under the pointer sends no leave: hidden, the hover look goes.
    button.show();
    button.hide();
    EXPECT_TRUE(pixelsOf(button.grab().toImage(), style.hover).isEmpty());
    hover(button, false);
    button.setEnabled(false);
    EXPECT_FALSE(pixelsOf(button.grab().toImage(), style.disabled).isEmpty());
    button.setEnabled(true);

    // Selected, the normal colour unless the style names one for it.
    button.setSelected(true);
    // A selected button draws its caption in the normal colour while the style's selected colour
    // is unset; setting it to the hover colour switches the caption to that colour.
    EXPECT_FALSE(pixelsOf(button.grab().toImage(), style.normal).isEmpty());
    style.selected = style.hover;
    button.setCaptionStyle(style);
    EXPECT_FALSE(pixelsOf(button.grab().toImage(), style.hover).isEmpty());
    button.setSelected(false);
    style.selected.reset();

    style.alignment = Qt::AlignLeft | Qt::AlignBottom;
    button.setCaptionStyle(style);
    const QRect corner = pixelsOf(button.grab().toImage(), style.normal);
    EXPECT_LT(corner.left(), 5);
    EXPECT_GT(corner.bottom(), 50);
    // Margins keep the edges free: left-aligned text starts after the left one,
    // right-aligned text ends before the right one.
    style.marginLeft = 20;
    style.marginRight = 30;
    button.setCaptionStyle(style);
    // With margins of 20 and 30, left-aligned text must start at x 20 or later and right-aligned
    // text must end before x 130.
    EXPECT_GE(pixelsOf(button.grab().toImage(), style.normal).left(), 20);
    style.alignment = Qt::AlignRight | Qt::AlignBottom;
    button.setCaptionStyle(style);
    EXPECT_LT(pixelsOf(button.grab().toImage(), style.normal).right(), 160 - 30);
    style.alignment = Qt::AlignLeft | Qt::AlignBottom;
    style.marginLeft = style.marginRight = 0;

    // Rotated counter-clockwise from the bottom-left: the text climbs to the right.
    style.angle = 26.8;
    button.setCaptionStyle(style);
    const QImage rotated = button.grab().toImage();
    const QRect turned = pixelsOf(rotated, style.normal);
    ASSERT_FALSE(turned.isEmpty());
    EXPECT_GT(turned.height(), corner.height() + 10);
    EXPECT_LT(turned.left(), 8);
    // The drawing is split at the centre of the turned box so the two halves' heights can be
    // compared.
    const QRect leftHalf = pixelsOf(rotated.copy(0, 0, turned.center().x(), 60), style.normal);
    const QRect rightHalf =
        pixelsOf(rotated.copy(turned.center().x(), 0, 160 - turned.center().x(), 60), style.normal);
    EXPECT_GT(leftHalf.center().y(), rightHalf.center().y());
}

TEST(ImageButton, ShowsItsTooltipAfterItsDelay)
{
    CImageButton button;
    // The delay defaults to 300 ms; 40 ms keeps the test short.
    EXPECT_EQ(button.tooltipDelay(), 300);
    constexpr int kDelayMs = 40;
    button.setTooltipDelay(kDelayMs);
    button.setGeometry(100, 100, 40, 20);
    button.setToolTip("Open the help page");
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));

    QElapsedTimer clock;
    clock.start();
    hover(button, true);
    QApplication::processEvents();
    // Right after the enter event the tooltip must not show yet; it must appear within three
    // seconds, and no sooner than the delay.
    EXPECT_FALSE(QToolTip::isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 3000);
    EXPECT_GE(clock.elapsed(), kDelayMs);
    EXPECT_EQ(QToolTip::text(), "Open the help page");

    hover(button, false);
    QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), 3000);

    // With an empty tooltip nothing shows, even after waiting 200 ms past the delay.
    button.setToolTip(QString());
    hover(button, true);
    QTest::qWait(kDelayMs + 200);
    EXPECT_FALSE(QToolTip::isVisible());
}

TEST(PictureCache, DecodesEachFileOnceAndSharesIt)
{
    SkinFolder folder;
    folder.savePicture(filled(30, 20, Qt::red), "main_normal.bmp");
    const QString path = QString::fromStdString((folder.folder() / "main_normal.bmp").string());

    CPictureCache cache;
    const QPixmap first = cache.picture(path);
    const QPixmap second = cache.picture(path);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), QSize(30, 20));
    // Equal cache keys show that both calls share one decoded pixmap.
    EXPECT_EQ(first.cacheKey(), second.cacheKey()); // the same pixels, not a copy
    EXPECT_EQ(cache.count(), 1);

    // A missing file gives a null pixmap and adds no entry to the cache.
    EXPECT_TRUE(cache.picture(path + ".missing").isNull());
    EXPECT_EQ(cache.count(), 1);
}

} // namespace
