/*
 * Tests how a skinned dialog builds its window from a skin's ini file and pictures.
 * regionFromShape turns a picture into a window region where only pure white is outside.
 * CBaseDialog::initialiseSkin reads the Main and Mask entries of the SCREEN section, then sizes,
 * paints and masks the dialog, or reports a status, the missing picture's path and a message. The
 * SkinnedDialog fixture saves a background and a shape picture into a temporary skin folder, and
 * each test then writes its own ini before building the dialog. The skin-reader helpers are
 * checked placing controls from BUTTONINFO rectangles.
 */
#include "presentation/basedialog.h"
#include "widgets/skinplacement.h"

#include "skinfixture.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

using namespace tesmarin::presentation;
using namespace tesmarin::presentation::test;
using tesmarin::widgets::ButtonLooks;
using tesmarin::widgets::CImageButton;
using tesmarin::widgets::moveControl;
using tesmarin::widgets::placeControl;
using tesmarin::widgets::placeTwoKey;
using tesmarin::widgets::placeWithFaces;

namespace {

// Every pixel's place in the region must follow the picture: pure white
// outside, anything else inside.
void expectRegionFollowsPicture(const QRegion& region, const QImage& picture)
{
    // The canvas is one pixel larger than the picture on each axis, so region rectangles that
    // reach past the right or bottom edge are still painted rather than clipped; the bounding
    // check below catches them.
    QImage drawn(picture.size() + QSize(1, 1), QImage::Format_RGB32);
    drawn.fill(Qt::white);
    QPainter painter(&drawn);
    for (const QRect& r : region)
        painter.fillRect(r, Qt::black);
    painter.end();

    int mismatches = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            // Masking with 0xFFFFFF drops the alpha byte, so only red, green and blue decide; for
            // example (254, 255, 255) gives 0xFEFFFF and counts as inside.
            const bool outside = (picture.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
            const bool inRegion = drawn.pixel(x, y) != qRgb(255, 255, 255);
            // A mismatch is any pixel whose region membership equals its whiteness; every mismatch
            // is counted, but only the first five are reported one by one to keep the output
            // short.
            if (inRegion == outside && ++mismatches <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y
                              << (outside ? " is white but inside" : " is outside");
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_TRUE(region.boundingRect().width() <= picture.width() &&
                region.boundingRect().height() <= picture.height());
}

TEST(WindowShape, PureWhiteIsOutsideEverythingElseInside)
{
    QImage shape = filled(40, 30, Qt::white);
    for (int y = 5; y < 25; ++y)
        for (int x = 8; x < 32; ++x)
            shape.setPixelColor(x, y, QColor(20, 20, 24));
    // Near-white pixels in two opposite corners prove that only exactly 0xFFFFFF is outside, not
    // anything close to it.
    shape.setPixelColor(0, 0, QColor(254, 255, 255)); // almost white is inside
    shape.setPixelColor(39, 29, QColor(255, 255, 254));
    shape.setPixelColor(15, 15, Qt::white); // a hole

    const QRegion region = regionFromShape(shape);
    expectRegionFollowsPicture(region, shape);
    EXPECT_TRUE(region.contains(QPoint(0, 0)));
    EXPECT_FALSE(region.contains(QPoint(15, 15)));
    // The pixel next to the hole is still inside, so the hole is a single pixel and does not
    // widen.
    EXPECT_TRUE(region.contains(QPoint(16, 15)));
}

TEST(WindowShape, CoversMoreThanTwoThousandRuns)
{
    // Stripes one pixel wide: 200 runs per row, 20000 in all.
    QImage shape = filled(400, 100, Qt::white);
    for (int y = 0; y < shape.height(); ++y)
        for (int x = (y % 2); x < shape.width(); x += 2)
            shape.setPixelColor(x, y, Qt::black);

    const QRegion region = regionFromShape(shape);
    expectRegionFollowsPicture(region, shape);
    // Because each row's offset alternates, no two neighbouring rows share runs, so the region
    // cannot merge them into taller rectangles and must hold at least this many.
    EXPECT_GE(region.rectCount(), 2000);
}

TEST(WindowShape, OnlyRedGreenAndBlueDecide)
{
    // Both pixels are fully transparent; white stays outside and black stays inside, which shows
    // alpha plays no part.
    QImage shape(2, 1, QImage::Format_ARGB32);
    shape.setPixel(0, 0, qRgba(255, 255, 255, 0));
    shape.setPixel(1, 0, qRgba(0, 0, 0, 0));
    const QRegion region = regionFromShape(shape);
    EXPECT_FALSE(region.contains(QPoint(0, 0)));
    EXPECT_TRUE(region.contains(QPoint(1, 0)));
}

TEST(WindowShape, AllWhiteGivesNoRegion)
{
    EXPECT_TRUE(regionFromShape(filled(10, 10, Qt::white)).isEmpty());
    // A null image gives an empty region, just as an all-white one does.
    EXPECT_TRUE(regionFromShape(QImage()).isEmpty());
}

class SkinnedDialog : public testing::Test
{
protected:
    void SetUp() override
    {
        m_background = filled(300, 200, QColor(30, 32, 40));
        // One red pixel on a dark fill lets the paint check tell a 1:1 drawing of the background
        // apart from a scaled or uniform one.
        m_background.setPixelColor(100, 50, QColor(200, 0, 0));
        m_skin.savePicture(m_background, "main.bmp");

        // The shape keeps a 10-pixel white border, so the expected region is the 280 x 180
        // rectangle starting at (10, 10).
        m_shape = filled(300, 200, Qt::white);
        for (int y = 10; y < 190; ++y)
            for (int x = 10; x < 290; ++x)
                m_shape.setPixelColor(x, y, Qt::black);
        m_skin.savePicture(m_shape, "mask.bmp");
    }

    SkinFolder m_skin;
    QImage m_background;
    QImage m_shape;
};

TEST_F(SkinnedDialog, TakesItsSizeBackgroundAndShapeFromTheSkin)
{
    // Carriage-return line endings here and lower-case names in the next test show the ini reader
    // accepts both.
    m_skin.writeIni("[SCREEN]\r\nMain=main.bmp\r\nMask=mask.bmp\r\n");
    CBaseDialog dialog(nullptr, m_skin.iniPath(), m_skin.folder());
    // The dialog is moved before the skin is loaded; the test expects the position kept while the
    // size becomes the background's 300 x 200.
    dialog.move(40, 60);
    ASSERT_EQ(dialog.initialiseSkin(), CBaseDialog::SkinStatus::Ok);

    EXPECT_EQ(dialog.size(), QSize(300, 200));
    EXPECT_EQ(dialog.pos(), QPoint(40, 60));
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    expectRegionFollowsPicture(dialog.windowShape(), m_shape);
    // The region is applied as the widget mask, not only computed.
    EXPECT_EQ(dialog.mask(), dialog.windowShape());
    EXPECT_TRUE(dialog.skinFailureMessage().isEmpty());

    const QImage painted = dialog.grab().toImage();
    EXPECT_EQ(painted.pixelColor(100, 50), QColor(200, 0, 0));
    // The neighbour of the red pixel has the fill colour, so the background is drawn unscaled at
    // the origin.
    EXPECT_EQ(painted.pixelColor(101, 50), QColor(30, 32, 40));
}

TEST_F(SkinnedDialog, WithoutMaskTheBackgroundGivesTheShape)
{
    QImage withHoles = m_background;
    // With no Mask entry the background itself gives the shape, so its white top row must fall
    // outside the window.
    for (int x = 0; x < 300; ++x)
        withHoles.setPixelColor(x, 0, Qt::white);
    m_skin.savePicture(withHoles, "holes.bmp");
    m_skin.writeIni("[screen]\nmain=holes.bmp\n");

    CBaseDialog dialog(nullptr, m_skin.iniPath(), m_skin.folder());
    ASSERT_EQ(dialog.initialiseSkin(), CBaseDialog::SkinStatus::Ok);
    expectRegionFollowsPicture(dialog.windowShape(), withHoles);
    EXPECT_FALSE(dialog.windowShape().contains(QPoint(5, 0)));
    EXPECT_TRUE(dialog.windowShape().contains(QPoint(5, 1)));
}

TEST_F(SkinnedDialog, ReportsAMissingOrBrokenPictureByName)
{
    m_skin.writeFile("broken.jpg", "not a picture");
    struct Case
    {
        std::string ini;
        CBaseDialog::SkinStatus status;
        QString picture;
        QString inMessage;
    };
    // An empty value or a missing SCREEN section means no picture is named, so missingPicture is
    // expected empty and the message says which picture is not named; a named but absent or
    // undecodable file is reported by its full path.
    const Case cases[] = {
        {"[SCREEN]\nMain=gone.jpg\nMask=mask.bmp\n", CBaseDialog::SkinStatus::BackgroundMissing, "gone.jpg",
         "background picture"},
        {"[SCREEN]\nMain=broken.jpg\n", CBaseDialog::SkinStatus::BackgroundMissing, "broken.jpg",
         "background picture"},
        {"[SCREEN]\nMain=\nMask=mask.bmp\n", CBaseDialog::SkinStatus::BackgroundMissing, "",
         "names no background"},
        {"[OTHER]\nMain=main.bmp\n", CBaseDialog::SkinStatus::BackgroundMissing, "", "names no background"},
        {"[SCREEN]\nMain=main.bmp\nMask=gone.bmp\n", CBaseDialog::SkinStatus::ShapeMissing, "gone.bmp",
         "shape picture"},
        {"[SCREEN]\nMain=main.bmp\nMask=\n", CBaseDialog::SkinStatus::ShapeMissing, "", "names no shape"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        m_skin.writeIni(c.ini);
        CBaseDialog dialog(nullptr, m_skin.iniPath(), m_skin.folder());
        EXPECT_EQ(dialog.initialiseSkin(), c.status);
        EXPECT_EQ(dialog.skinStatus(), c.status);
        const QString expectedPath =
            c.picture.isEmpty() ? QString() : toQString(m_skin.folder() / c.picture.toStdString());
        EXPECT_EQ(dialog.missingPicture(), expectedPath);
        const QString message = dialog.skinFailureMessage();
        EXPECT_TRUE(message.contains(c.inMessage)) << message.toStdString();
        // Every failure message names the ini file, whichever picture failed.
        EXPECT_TRUE(message.contains(toQString(m_skin.iniPath()))) << message.toStdString();
        if (!expectedPath.isEmpty()) {
            EXPECT_TRUE(message.contains(expectedPath)) << message.toStdString();
        }
    }
}

TEST_F(SkinnedDialog, IsDraggedByItsSurface)
{
    m_skin.writeIni("[SCREEN]\nMain=main.bmp\n");
    CBaseDialog dialog(nullptr, m_skin.iniPath(), m_skin.folder());
    ASSERT_EQ(dialog.initialiseSkin(), CBaseDialog::SkinStatus::Ok);
    dialog.move(100, 100);
    dialog.show();
    const QPoint start = dialog.pos();

    const QPoint local(50, 40);
    const QPoint global = dialog.mapToGlobal(local);
    // Pressing at (50, 40) and moving 30 right and 20 down in global coordinates should move the
    // dialog by the same offset.
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&dialog, &press);
    QMouseEvent move(QEvent::MouseMove, local + QPoint(30, 20), global + QPoint(30, 20), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, local + QPoint(30, 20), global + QPoint(30, 20),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &release);

    EXPECT_EQ(dialog.pos(), start + QPoint(30, 20));
    // Dragging moves the window but leaves its size unchanged.
    EXPECT_EQ(dialog.size(), QSize(300, 200));
}

TEST(SkinReaders, PlaceMoveAndCutFaces)
{
    CIniFile skin;
    // CONTROL_OK has text after its four numbers, which is still read; SHORT has only three
    // numbers; FUNC_G9 is absent from the ini.
    const std::string text = "[BUTTONINFO]\n"
                             "CONTROL_OK=120,40,60,20,followed by text\n"
                             "CONTROL_BLFXStatic=200,90,500,500\n"
                             "SHORT=5,6,7\n"
                             "LEFT_ARROW=10,12,9,7\n"
                             "[BUTTONINFO2]\n"
                             "DOWN_ARROW_LEFT1=30,40,0,0\n";
    skin.loadFromBytes(std::as_bytes(std::span(text)));
    QWidget parent;
    const QPixmap picture(400, 300);
    const ButtonLooks looks{picture, picture, picture, picture, picture};

    CImageButton ok(&parent);
    placeWithFaces(&ok, skin, "CONTROL_OK", looks);
    EXPECT_EQ(ok.geometry(), QRect(120, 40, 60, 20));
    EXPECT_EQ(ok.origin(), QPoint(120, 40));
    EXPECT_TRUE(ok.isEnabled());
    EXPECT_EQ(ok.looks().normal.cacheKey(), picture.cacheKey());

    for (const char* key : {"FUNC_G9", "SHORT"}) {
        CImageButton off(&parent);
        placeWithFaces(&off, skin, key, looks);
        // A key that is absent or has too few numbers parks the button at (1, 1, 1, 1) and
        // disables it.
        EXPECT_EQ(off.geometry(), QRect(1, 1, 1, 1)) << key;
        EXPECT_FALSE(off.isEnabled()) << key;
    }

    QLabel label(&parent);
    label.setGeometry(0, 0, 60, 20);
    // moveControl takes only the position and keeps the label's 60 x 20 size; placeControl on the
    // next line takes the whole rectangle.
    moveControl(&label, skin, "CONTROL_BLFXStatic");
    EXPECT_EQ(label.geometry(), QRect(200, 90, 60, 20));
    placeControl(&label, skin, "CONTROL_BLFXStatic");
    EXPECT_EQ(label.geometry(), QRect(200, 90, 500, 500));

    CImageButton arrow(&parent);
    arrow.setEnabled(false);
    // The geometry comes from LEFT_ARROW in the first section, while the origin comes from
    // DOWN_ARROW_LEFT1 in the second, whose zero width and height are not used here.
    placeTwoKey(&arrow, skin, "LEFT_ARROW", kSectionButtonInfo, kSectionButtonInfo2, "DOWN_ARROW_LEFT1",
                picture);
    EXPECT_EQ(arrow.geometry(), QRect(10, 12, 9, 7));
    EXPECT_EQ(arrow.origin(), QPoint(30, 40));
    EXPECT_EQ(arrow.looks().disabled.cacheKey(), picture.cacheKey());
}

} // namespace
