// The generated default skin, checked as the program reads it: the INI files
// (section and key names matched without regard to case, first match wins)
// and the pictures they and the dialogs name.

#include "gui/skinfiles.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRect>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <vector>

namespace tesmarin::test::skin {

// How the parameterised tests name a dialog.
void PrintTo(const DialogSkin& d, std::ostream* os)
{
    *os << d.ini.toStdString();
}

} // namespace tesmarin::test::skin

namespace {

using namespace tesmarin::test::skin;

// Averages the absolute red, green and blue differences over the size of a, giving a value from 0
// to 255; b must be at least that large. A pixel pair differing by 6 in red only adds 6, so a
// whole image like that gives 6 / 3 = 2.
double meanDifference(const QImage& a, const QImage& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum +=
                std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

// One instance runs per DialogSkin that dialogs() returns, each checked against its own INI file.
class SkinTest : public ::testing::TestWithParam<DialogSkin>
{
};

// Checks both directions: every key the dialog reads exists and parses, and BUTTONINFO holds no
// key beyond those.
TEST_P(SkinTest, EveryKeyTheDialogReadsIsPresentAndWellFormed)
{
    const DialogSkin& d = GetParam();
    const Ini ini(kSkinDir.filePath(d.ini));
    ASSERT_TRUE(ini.isOpen()) << d.ini.toStdString();
    // value_or turns a missing key into an empty string, so absence and an empty value both fail.
    EXPECT_TRUE(ini.value(QStringLiteral("SCREEN"), QStringLiteral("Main")).value_or(QString()).size() > 0);
    EXPECT_TRUE(ini.value(QStringLiteral("SCREEN"), QStringLiteral("Mask")).value_or(QString()).size() > 0);
    // Faced buttons and placed controls are both read from BUTTONINFO, so both lists are checked
    // together.
    for (const QString& key : d.faced + d.placed) {
        const auto value = ini.value(QStringLiteral("BUTTONINFO"), key);
        ASSERT_TRUE(value.has_value()) << d.ini.toStdString() << ": " << key.toStdString() << " missing";
        // An empty optional means the value did not parse as a rectangle; the assertion stops
        // before the dereferences below.
        const auto rect = parseRect(*value);
        ASSERT_TRUE(rect.has_value()) << key.toStdString() << "=" << value->toStdString();
        EXPECT_GT(rect->width(), 0) << key.toStdString();
        EXPECT_GT(rect->height(), 0) << key.toStdString();
        // 1,1 would switch an image button off.
        EXPECT_FALSE(rect->x() == 1 && rect->y() == 1) << key.toStdString();
    }
    // The skin names nothing the program does not read.
    for (const QString& key : ini.keys(QStringLiteral("BUTTONINFO")))
        EXPECT_TRUE(d.faced.contains(key, Qt::CaseInsensitive) || d.placed.contains(key, Qt::CaseInsensitive))
            << d.ini.toStdString() << ": unexpected key " << key.toStdString();
}

// The mask and every state picture must match the background's size. The format is the one
// QImageReader detects, so a picture saved with the wrong encoding fails even under the right
// name.
TEST_P(SkinTest, PicturesLoadAndStatePicturesMatchTheBackground)
{
    const DialogSkin& d = GetParam();
    const Ini ini(kSkinDir.filePath(d.ini));
    const QString mainName = ini.value(QStringLiteral("SCREEN"), QStringLiteral("Main")).value_or(QString());
    const QString maskName = ini.value(QStringLiteral("SCREEN"), QStringLiteral("Mask")).value_or(QString());
    const QImage background = load(mainName);
    const QImage shape = load(maskName);
    // Asserted rather than expected, because the size checks below need both pictures.
    ASSERT_FALSE(background.isNull()) << mainName.toStdString();
    ASSERT_FALSE(shape.isNull()) << maskName.toStdString();
    EXPECT_EQ(shape.size(), background.size());
    for (const QString& name : d.statePictures) {
        const QImage picture = load(name);
        ASSERT_FALSE(picture.isNull()) << name.toStdString();
        EXPECT_EQ(picture.size(), background.size()) << name.toStdString();
    }
    for (const QString& name : QStringList{mainName} + d.statePictures)
        EXPECT_EQ(QImageReader(kSkinDir.filePath(name)).format(), QByteArray("jpeg")) << name.toStdString();
    EXPECT_EQ(QImageReader(kSkinDir.filePath(maskName)).format(), QByteArray("bmp"));
}

// A rounded window: all four corners fall outside the shape, and the four edge midpoints fall
// inside it.
TEST_P(SkinTest, ShapeIsARoundedWindowOfPureWhiteAndInsideColours)
{
    const DialogSkin& d = GetParam();
    const Ini ini(kSkinDir.filePath(d.ini));
    const QImage shape = load(*ini.value(QStringLiteral("SCREEN"), QStringLiteral("Mask")));
    ASSERT_FALSE(shape.isNull());
    // With w = 100, the top-edge midpoint checked is (50, 0).
    const int w = shape.width(), h = shape.height();
    for (const QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
        EXPECT_TRUE(isOutside(shape.pixel(corner))) << d.ini.toStdString() << " corner " << corner.x();
    for (const QPoint edge : {QPoint(w / 2, 0), QPoint(0, h / 2), QPoint(w - 1, h / 2), QPoint(w / 2, h - 1)})
        EXPECT_FALSE(isOutside(shape.pixel(edge))) << d.ini.toStdString();
}

// Each control must fit the background and touch no pixel that isOutside reports. Faced buttons
// must also fit after moving by -1, -1, since their faces are cut one pixel up and left. A faced
// button at x = 0 would cut from x = -1.
TEST_P(SkinTest, EveryControlLiesInsideTheBackgroundAndTheWindowShape)
{
    const DialogSkin& d = GetParam();
    const Ini ini(kSkinDir.filePath(d.ini));
    const QImage background = load(*ini.value(QStringLiteral("SCREEN"), QStringLiteral("Main")));
    const QImage shape = load(*ini.value(QStringLiteral("SCREEN"), QStringLiteral("Mask")));
    ASSERT_FALSE(shape.isNull());
    const QRect bounds(QPoint(0, 0), background.size());
    for (const QString& key : d.faced + d.placed) {
        const QRect place = rectOf(ini, key);
        EXPECT_TRUE(bounds.contains(place)) << key.toStdString();
        if (d.faced.contains(key)) {
            EXPECT_TRUE(bounds.contains(place.translated(-1, -1)))
                << key.toStdString() << ": face off the picture";
        }
        // Starting from the bounds check keeps pixel() inside the image, and the loops stop at the
        // first outside pixel. QRect's bottom() and right() are inclusive.
        bool inside = bounds.contains(place);
        for (int y = place.top(); inside && y <= place.bottom(); ++y)
            for (int x = place.left(); inside && x <= place.right(); ++x)
                inside = !isOutside(shape.pixel(x, y));
        EXPECT_TRUE(inside) << d.ini.toStdString() << ": " << key.toStdString()
                            << " reaches outside the window";
    }
}

// Compares each pair of faced buttons once (i < j). Rectangles that only touch edge to edge do not
// intersect.
TEST_P(SkinTest, ImageButtonsDoNotOverlap)
{
    const DialogSkin& d = GetParam();
    const Ini ini(kSkinDir.filePath(d.ini));
    // The key editor's mask button is the page's background; the page's
    // buttons lie on it by design.
    QStringList faced = d.faced;
    // Removed before the pairwise loop, since every page button lies on it.
    faced.removeAll(QStringLiteral("CONTROL_MASK"));
    for (int i = 0; i < faced.size(); ++i)
        for (int j = i + 1; j < faced.size(); ++j)
            EXPECT_FALSE(rectOf(ini, faced[i]).intersects(rectOf(ini, faced[j])))
                << d.ini.toStdString() << ": " << faced[i].toStdString() << " overlaps "
                << faced[j].toStdString();
}

// Buttons cut their faces at (x - 1, y - 1): the normal face must show what
// the background shows under the button, not a copy one pixel off.
TEST_P(SkinTest, NormalFacesLineUpWithTheBackground)
{
    const DialogSkin& d = GetParam();
    const Ini ini(kSkinDir.filePath(d.ini));
    const QImage background = load(*ini.value(QStringLiteral("SCREEN"), QStringLiteral("Main")));
    // The first state picture is taken as the normal face.
    const QImage normal = load(d.statePictures.first());
    ASSERT_FALSE(background.isNull());
    ASSERT_FALSE(normal.isNull());
    for (const QString& key : d.faced) {
        const QRect place = rectOf(ini, key);
        // JPEG noise stays well below what a one-pixel slip of an edge costs.
        const double aligned = meanDifference(faceOf(normal, place), background.copy(place));
        const double unshifted = meanDifference(normal.copy(place), background.copy(place));
        // An absolute bound, below 6 per channel, that tolerates JPEG noise.
        EXPECT_LT(aligned, 6) << d.ini.toStdString() << ": " << key.toStdString();
        // Where the area under the button is flat, an offset barely changes the difference, so the
        // relative test applies only above 3. For example, unshifted = 10 requires aligned < 5.
        if (unshifted > 3) {
            EXPECT_LT(aligned * 2, unshifted) << d.ini.toStdString() << ": " << key.toStdString();
        }
    }
}

// Each instance is named by the INI name up to its first dot, so Main.ini would give Main.
INSTANTIATE_TEST_SUITE_P(Dialogs, SkinTest, ::testing::ValuesIn(dialogs()),
                         [](const ::testing::TestParamInfo<DialogSkin>& info) {
                             return info.param.ini.section(QLatin1Char('.'), 0, 0).toStdString();
                         });

// Rows from kAnsiRows must go down the picture, and keys within a row must share a top and go
// strictly left to right. The starting values of -1 let the first row and the first key pass at
// any position of 0 or more.
TEST(MainSkin, KeyGridIsAnAnsiLayout)
{
    const Ini ini(kSkinDir.filePath(QStringLiteral("Main.ini")));
    int previousTop = -1;
    for (const auto& row : kAnsiRows) {
        const QRect first = rectOf(ini, gridKey(row.front()));
        EXPECT_GT(first.top(), previousTop) << "rows go down the keyboard";
        previousTop = first.top();
        int previousRight = -1;
        for (unsigned id : row) {
            const QRect key = rectOf(ini, gridKey(id));
            EXPECT_EQ(key.top(), first.top()) << gridKey(id).toStdString();
            // Because right() is inclusive, left > previous right means the neighbours never share
            // a column.
            EXPECT_GT(key.left(), previousRight) << gridKey(id).toStdString() << " left of its neighbour";
            previousRight = key.right();
        }
    }
    // A few keys whose shape makes the layout ANSI.
    const QRect letter = rectOf(ini, gridKey(0x01E));
    // The letter key's size is the unit for the shape checks below.
    EXPECT_EQ(letter.width(), letter.height());
    EXPECT_GT(rectOf(ini, gridKey(0x039)).width(), 6 * letter.width()) << "space bar";
    EXPECT_GT(rectOf(ini, gridKey(0x036)).width(), rectOf(ini, gridKey(0x02A)).width()) << "right shift";
    // Integer sizes make this at least twice the letter height: a letter 40 high needs a key of 80
    // or more.
    EXPECT_GT(rectOf(ini, gridKey(0x04E)).height(), 2 * letter.height() - 1) << "keypad +";
    EXPECT_GT(rectOf(ini, gridKey(0x11C)).height(), 2 * letter.height() - 1) << "keypad Enter";
    EXPECT_EQ(rectOf(ini, gridKey(0x01C)).top(), letter.top()) << "Enter on the home row";
    EXPECT_EQ(rectOf(ini, gridKey(0x02B)).top(), rectOf(ini, gridKey(0x010)).top())
        << "backslash above Enter";
}

TEST(MainSkin, KeyButtonsDoNotOverlap)
{
    const Ini ini(kSkinDir.filePath(QStringLiteral("Main.ini")));
    // Grid keys, the keys from gKeys() and KEY_FN share one keyboard area, so they are all checked
    // against each other.
    const QStringList keys = gridKeys() + gKeys() + QStringList{QStringLiteral("KEY_FN")};
    ASSERT_EQ(gridKeys().size(), 104);
    // removeDuplicates changes the list and returns how many entries it dropped, so it runs on a
    // copy and must drop none.
    ASSERT_EQ(QStringList(gridKeys()).removeDuplicates(), 0);
    for (int i = 0; i < keys.size(); ++i) {
        const QRect a = rectOf(ini, keys[i]);
        ASSERT_FALSE(a.isEmpty()) << keys[i].toStdString();
        for (int j = i + 1; j < keys.size(); ++j)
            EXPECT_FALSE(a.intersects(rectOf(ini, keys[j])))
                << keys[i].toStdString() << " overlaps " << keys[j].toStdString();
    }
}

// For each side, the face size comes from that side's arrow control. Each origin naming the side
// is read from BUTTONINFO2 and cut at its top-left minus (1, 1): an origin at 11, 21 cuts from 10,
// 20.
TEST(MainSkin, ArrowOriginsCutFacesFromInsideTheArrowPicture)
{
    const Ini ini(kSkinDir.filePath(QStringLiteral("Main.ini")));
    const QImage arrow = load(QStringLiteral("Arrow.jpg"));
    ASSERT_FALSE(arrow.isNull());
    for (const QString& side : {QStringLiteral("LEFT"), QStringLiteral("RIGHT")}) {
        const QSize size = rectOf(ini, side + QStringLiteral("_ARROW")).size();
        for (const QString& key : arrowOrigins()) {
            if (!key.contains(side))
                continue;
            const auto value = ini.value(QStringLiteral("BUTTONINFO2"), key);
            ASSERT_TRUE(value.has_value()) << key.toStdString();
            // Only the top-left of the parsed value is used; the size always comes from the arrow
            // control.
            const auto origin = parseRect(*value);
            ASSERT_TRUE(origin.has_value()) << key.toStdString();
            const QRect cut(origin->topLeft() - QPoint(1, 1), size);
            EXPECT_TRUE(arrow.rect().contains(cut)) << key.toStdString();
            // An arrow, not an empty patch of the picture.
            const QImage face = arrow.copy(cut);
            // Counts pixels brighter than grey 80; more than 4 are needed, so a dark, empty patch
            // fails.
            int bright = 0;
            for (int y = 0; y < face.height(); ++y)
                for (int x = 0; x < face.width(); ++x)
                    bright += qGray(face.pixel(x, y)) > 80;
            EXPECT_GT(bright, 4) << key.toStdString();
        }
    }
}

// Every named picture must load in the format its suffix implies, with .jpg meaning jpeg and
// anything else bmp. Each listed control's rectangle must equal its bitmap's size, and every
// picture in a family must match the first one's size.
TEST(MainSkin, LightingPicturesLoadAndFitTheirControls)
{
    for (const QString& name : namedPictures()) {
        const QImage picture = load(name);
        EXPECT_FALSE(picture.isNull()) << name.toStdString();
        // The format is taken from the name's suffix, while QImageReader reads what the file
        // holds, so a mismatch fails.
        const QByteArray format = name.endsWith(QLatin1String(".jpg")) ? "jpeg" : "bmp";
        EXPECT_EQ(QImageReader(kSkinDir.filePath(name)).format(), format) << name.toStdString();
    }
    const Ini ini(kSkinDir.filePath(QStringLiteral("Main.ini")));
    // Picture controls show their bitmaps unscaled; the sliders take the size of 0.bmp.
    const std::pair<const char*, const char*> fits[] = {
        {"CONTROL_DengStaPic", "dengup.bmp"},     {"CONTROL_LightSlider", "0.bmp"},
        {"CONTROL_SpeedSlider", "0.bmp"},         {"CONTROL_BLFXLStaPic", "leftup.bmp"},
        {"CONTROL_BLFXRStaPic", "rightup.bmp"},   {"CONTROL_BLFXLStaPic2", "kuosan.bmp"},
        {"CONTROL_BLFXRStaPic2", "julong.bmp"},   {"CONTROL_BLFXLStaPic3", "upup.bmp"},
        {"CONTROL_BLFXRStaPic3", "downup.bmp"},   {"CONTROL_USERgjStaPic1", "user1up.bmp"},
        {"CONTROL_USERgjStaPic2", "user2up.bmp"}, {"CONTROL_HXsjsStaPic", "sjsup.bmp"},
        {"CONTROL_LEDsjsStaPic", "sjsup.bmp"},    {"CONTROL_JDTStatic", "jdt1.bmp"},
        {"CONTROL_HONGPIC", "hong.bmp"},          {"CONTROL_LANPIC", "lanok.bmp"},
    };
    for (const auto& [key, file] : fits)
        EXPECT_EQ(rectOf(ini, QString::fromLatin1(key)).size(), load(QString::fromLatin1(file)).size())
            << key;
    // Pictures that take turns on one control share its size.
    const QStringList families[] = {
        {"0.bmp", "4.bmp", "25.bmp"},
        {"jdt1.bmp", "jdt5.bmp", "jdt10.bmp"},
        {"leftup.bmp", "leftdown.bmp", "kuosandown.bmp", "updown.bmp", "downdown.bmp", "user1down.bmp",
         "user2down.bmp"},
        {"dengup.bmp", "dengdown.bmp"},
        {"sjsup.bmp", "sjsdown.bmp"},
    };
    for (const QStringList& family : families)
        for (const QString& name : family)
            EXPECT_EQ(load(name).size(), load(family.first()).size()) << name.toStdString();
}

} // namespace

// Uses the offscreen platform only when none is set, so an explicit QT_QPA_PLATFORM still wins.
int main(int argc, char** argv)
{
    // Test discovery runs the program outside the test environment too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication takes out the arguments Qt recognises before gtest reads argc and argv, and
    // it exists before any test runs.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // RUN_ALL_TESTS returns 0 only when every test passed, which becomes the process exit code.
    return RUN_ALL_TESTS();
}
