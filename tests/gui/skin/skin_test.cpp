// The generated default skin, checked as the program reads it: the INI files
// (section and key names matched without regard to case, first match wins)
// and the pictures they and the dialogs name.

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

namespace {

const QDir kSkinDir(QStringLiteral(TESMARIN_SKIN_DIR));

// --- A small private-profile reader ------------------------------------------

class Ini
{
public:
    explicit Ini(const QString& path)
    {
        QFile file(path);
        m_ok = file.open(QIODevice::ReadOnly);
        QString section;
        const QStringList lines =
            QString::fromUtf8(file.readAll()).split(QRegularExpression(QStringLiteral("\r?\n")));
        for (const QString& raw : lines) {
            const QString line = raw.trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
                continue;
            if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
                section = line.mid(1, line.size() - 2).trimmed().toUpper();
                m_order[section];
                continue;
            }
            const int eq = line.indexOf(QLatin1Char('='));
            if (eq <= 0)
                continue;
            const QString key = line.left(eq).trimmed().toUpper();
            auto& keys = m_values[section];
            if (keys.emplace(key, line.mid(eq + 1).trimmed()).second)
                m_order[section].append(line.left(eq).trimmed());
        }
    }
    bool isOpen() const { return m_ok; }
    std::optional<QString> value(const QString& section, const QString& key) const
    {
        const auto s = m_values.find(section.toUpper());
        if (s == m_values.end())
            return std::nullopt;
        const auto k = s->second.find(key.toUpper());
        if (k == s->second.end())
            return std::nullopt;
        return k->second;
    }
    QStringList keys(const QString& section) const
    {
        const auto s = m_order.find(section.toUpper());
        return s == m_order.end() ? QStringList() : s->second;
    }

private:
    bool m_ok = false;
    std::map<QString, std::map<QString, QString>> m_values;
    std::map<QString, QStringList> m_order;
};

// "x,y,w,h" exactly as the skin writes it: four decimal numbers, nothing else.
std::optional<QRect> parseRect(const QString& value)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d+),(\\d+),(\\d+),(\\d+)$"));
    const QRegularExpressionMatch m = pattern.match(value);
    if (!m.hasMatch())
        return std::nullopt;
    return QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
}

QRect rectOf(const Ini& ini, const QString& key, const QString& section = QStringLiteral("BUTTONINFO"))
{
    const auto value = ini.value(section, key);
    return value ? parseRect(*value).value_or(QRect()) : QRect();
}

QImage load(const QString& name)
{
    QImageReader reader(kSkinDir.filePath(name));
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

// --- What the program asks of the skin -------------------------------------------

// The 104 key buttons of the main window, by key id (scan code, +0x100 for
// E0 keys), row by row from the left as they sit on an ANSI keyboard.
const std::vector<std::vector<unsigned>> kAnsiRows = {
    {0x001, 0x03B, 0x03C, 0x03D, 0x03E, 0x03F, 0x040, 0x041, 0x042, 0x043, 0x044, 0x057, 0x058, 0x137, 0x046,
     0x045},
    {0x029, 0x002, 0x003, 0x004, 0x005, 0x006, 0x007, 0x008, 0x009, 0x00A, 0x00B,
     0x00C, 0x00D, 0x00E, 0x152, 0x147, 0x149, 0x145, 0x135, 0x037, 0x04A},
    {0x00F, 0x010, 0x011, 0x012, 0x013, 0x014, 0x015, 0x016, 0x017, 0x018, 0x019,
     0x01A, 0x01B, 0x02B, 0x153, 0x14F, 0x151, 0x047, 0x048, 0x049, 0x04E},
    {0x03A, 0x01E, 0x01F, 0x020, 0x021, 0x022, 0x023, 0x024, 0x025, 0x026, 0x027, 0x028, 0x01C, 0x04B, 0x04C,
     0x04D},
    {0x02A, 0x02C, 0x02D, 0x02E, 0x02F, 0x030, 0x031, 0x032, 0x033, 0x034, 0x035, 0x036, 0x148, 0x04F, 0x050,
     0x051, 0x11C},
    {0x01D, 0x15B, 0x038, 0x039, 0x138, 0x15C, 0x15D, 0x11D, 0x14B, 0x150, 0x14D, 0x052, 0x053},
};

// A key's skin key is "KEY_%03X" of its catalogue row.
QString gridKey(unsigned keyId)
{
    const unsigned row = keyId < 0x100 ? keyId : ((keyId - 0x80) & 0xFF);
    return QStringLiteral("KEY_%1").arg(row, 3, 16, QLatin1Char('0')).toUpper();
}

QStringList gridKeys()
{
    QStringList keys;
    for (const auto& row : kAnsiRows)
        for (unsigned id : row)
            keys << gridKey(id);
    return keys;
}

QStringList gKeys()
{
    QStringList keys;
    for (int g = 1; g <= 9; ++g)
        keys << QStringLiteral("FUNC_G%1").arg(g);
    return keys;
}

const QStringList kMainFaced = {
    QStringLiteral("CONTROL_OK"),     QStringLiteral("CONTROL_CANCEL"),   QStringLiteral("CONTROL_HELP"),
    QStringLiteral("CONTROL_CLOSE"),  QStringLiteral("CONTROL_MINIMIZE"), QStringLiteral("CONTROL_MENU"),
    QStringLiteral("CONTROL2_APPLY"), QStringLiteral("SOLVIN_LINK"),      QStringLiteral("SOLVIN_VER"),
    QStringLiteral("FACEBOOK_LINK"),  QStringLiteral("TWITTER_LINK"),     QStringLiteral("FLIP_0"),
    QStringLiteral("FLIP_1"),         QStringLiteral("FLIP_2"),           QStringLiteral("FUNC_DEFAULT"),
    QStringLiteral("FUNC_MACRO"),     QStringLiteral("FUNC_PROFILES"),    QStringLiteral("FUNC_PROFILE1"),
    QStringLiteral("FUNC_PROFILE2"),  QStringLiteral("FUNC_PROFILE3"),    QStringLiteral("FUNC_REPORT1"),
    QStringLiteral("FUNC_REPORT2"),   QStringLiteral("FUNC_REPORT3"),     QStringLiteral("FUNC_REPORT4"),
    QStringLiteral("FUNC_SWITCH"),    QStringLiteral("KEY_FN"),           QStringLiteral("LOCK_AB"),
    QStringLiteral("LOCK_CAPS"),      QStringLiteral("LOCK_NUM"),         QStringLiteral("LOCK_SCROLL"),
};

QStringList mainPlaced()
{
    QStringList keys = {QStringLiteral("LEFT_ARROW"), QStringLiteral("RIGHT_ARROW")};
    for (const char* key :
         {"CONTROL_UsbStatic",     "CONTROL_DengStatic",   "CONTROL_DengStaPic",   "CONTROL_XGcombox",
          "CONTROL_JDTStatic",     "CONTROL_LightStatic",  "CONTROL_LightSlider",  "CONTROL_SpeedStatic",
          "CONTROL_SpeedSlider",   "CONTROL_umCombo",      "CONTROL_USERgjStatic", "CONTROL_USERgjStaPic1",
          "CONTROL_USERgjStaPic2", "CONTROL_HXsjsStatic",  "CONTROL_HXsjsStaPic",  "CONTROL_LEDsjsStatic",
          "CONTROL_LEDsjsStaPic",  "CONTROL_FYYSStatic",   "CONTROL_FYYSButton",   "CONTROL_FYSJSStaPic",
          "CONTROL_FYSJSStatic",   "CONTROL_FYCFStatic",   "CONTROL_FYdjcfStatic", "CONTROL_FYggcfStatc",
          "CONTROL_FYdjcfStaPic",  "CONTROL_FYggcfStaPic", "CONTROL_HONGPIC",      "CONTROL_HUANGPIC",
          "CONTROL_LVPIC",         "CONTROL_LANPIC",       "CONTROL_HXysStatic",   "CONTROL_HXysButton",
          "CONTROL_JTysStatic",    "CONTROL_JTysButton",   "CONTROL_USERysStatic", "CONTROL_USERysButton",
          "CONTROL_USERjsStatic",  "CONTROL_USERjsButton", "CONTROL_TSysStatic",   "CONTROL_TSysButton",
          "CONTROL_TSsjsStatic",   "CONTROL_TSsjsStaPic",  "CONTROL_CDysStatic",   "CONTROL_CDysButton",
          "CONTROL_CDsjsStatic",   "CONTROL_CDsjsStaPic",  "CONTROL_ColourEdit"})
        keys << QString::fromLatin1(key);
    for (const QString& suffix : {QString(), QStringLiteral("2"), QStringLiteral("3")})
        for (const char* key : {"CONTROL_BLFXStatic", "CONTROL_BLFXLStaPic", "CONTROL_BLFXRStaPic"})
            keys << QString::fromLatin1(key) + suffix;
    return keys;
}

QStringList arrowOrigins()
{
    QStringList keys;
    for (const char* base : {"UP_ARROW_LEFT", "DOWN_ARROW_LEFT", "UP_ARROW_RIGHT", "DOWN_ARROW_RIGHT"})
        for (int n = 1; n <= 2; ++n)
            keys << QString::fromLatin1(base) + QString::number(n);
    return keys;
}

struct DialogSkin
{
    QString ini;
    QStringList faced;         // image buttons: faces cut from the state pictures
    QStringList placed;        // other controls
    QStringList statePictures; // whole-dialog pictures of every button look
};

std::vector<DialogSkin> dialogs()
{
    const auto names = [](std::initializer_list<const char*> list) {
        QStringList out;
        for (const char* s : list)
            out << QString::fromLatin1(s);
        return out;
    };
    return {
        {QStringLiteral("Main.ini"), gKeys() + gridKeys() + kMainFaced, mainPlaced(),
         names({"main_normal.jpg", "main_over.jpg", "main_down.jpg", "main_disable.jpg"})},
        {QStringLiteral("Profile.ini"),
         names({"CONTROL_OK", "CONTROL_CANCEL", "FUNC_ADD", "FUNC_LOAD", "FUNC_DELETE", "CONTROL2_APPLY"}),
         names({"PROGRAM_LIST", "DIALOG_TITLE"}),
         names({"Profile_normal.jpg", "Profile_over.jpg", "Profile_down.jpg"})},
        {QStringLiteral("UpdateDlg.ini"),
         names({"CONTROL_OPENButton", "CONTROL_UPButton", "CONTROL_CUPButton", "CONTROL_BACKUPButton"}),
         names({"CONTROL_UPCombox", "CONTROL_UPStatic", "DIALOG_TITLE"}),
         names({"update_normal.jpg", "update_over.jpg"})},
        {QStringLiteral("Composite.ini"),
         names({"CONTROL_OK",        "CONTROL_CANCEL",    "CONTROL_APPLY",      "CONTROL_CLEAR",
                "CONTROL_KEY",       "CONTROL_MACRO",     "CONTROL_MEDIA",      "CONTROL_FUNCTION",
                "CONTROL_MASK",      "CONTROL_TITLE",     "CONTROL_OSK",        "FUNC_MACRO_ADD",
                "FUNC_MACRO_DELETE", "FUNC_MACRO_RECORD", "FUNC_MACRO_DELETE2", "FUNC_MACRO_CLEAR",
                "FUNC_MACRO_UP_TOP", "FUNC_MACRO_UP",     "FUNC_MACRO_DOWN",    "FUNC_MACRO_DOWN_BOTTOM"}),
         names({"FUNC_KEY_INPUT", "FUNC_FUNCTION_SELECT", "FUNC_MEDIA_SELECT", "FUNC_MACRO_LIST",
                "FUNC_MACRO_LIST2", "FUNC_MACRO_RECORD_DELAY", "FUNC_MACRO_RECORD_DELAY2",
                "FUNC_MACRO_CYCLES", "FUNC_MACRO_CYCLES_PROMPT", "KEY_SETTING", "MARCO_NAME_SETTING",
                "MEDIA_SETTING_TISHI", "FUNCTION_KEY_SETTING_TISHI", "TISHI_SINGLE_STATIC"}),
         names({"key_normal.jpg", "key_over.jpg", "key_down.jpg", "macro_normal.jpg", "macro_over.jpg",
                "macro_down.jpg", "macro_disable.jpg", "macro2_normal.jpg", "macro2_over.jpg",
                "macro2_down.jpg", "macro2_disable.jpg", "media_normal.jpg", "media_over.jpg",
                "media_down.jpg", "function_normal.jpg", "function_over.jpg", "function_down.jpg"})},
    };
}

// Pictures the lighting panel and the main window load by name.
QStringList namedPictures()
{
    QStringList files = {QStringLiteral("Arrow.jpg"), QStringLiteral("main_color0.jpg"),
                         QStringLiteral("main_color1.jpg")};
    for (const char* f :
         {"dengup",     "dengdown", "leftup",     "leftdown",  "rightup", "rightdown", "kuosan",
          "kuosandown", "julong",   "julongdown", "upup",      "updown",  "downup",    "downdown",
          "sjsup",      "sjsdown",  "user1up",    "user1down", "user2up", "user2down", "hong",
          "hongok",     "huang",    "huangok",    "lv",        "lvok",    "lan",       "lanok"})
        files << QString::fromLatin1(f) + QStringLiteral(".bmp");
    for (int n = 0; n <= 25; ++n)
        files << QStringLiteral("%1.bmp").arg(n);
    for (int n = 1; n <= 10; ++n)
        files << QStringLiteral("jdt%1.bmp").arg(n);
    return files;
}

bool isOutside(QRgb pixel)
{
    return qRed(pixel) == 255 && qGreen(pixel) == 255 && qBlue(pixel) == 255;
}

// The face the image button shows: its own size, cut at (x - 1, y - 1).
QImage faceOf(const QImage& picture, const QRect& place)
{
    return picture.copy(place.translated(-1, -1));
}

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

QString renderDir()
{
    QDir().mkpath(QStringLiteral(TESMARIN_SKIN_RENDERS));
    return QStringLiteral(TESMARIN_SKIN_RENDERS);
}

// What the program draws over the skin, for the review renders: a text in a
// control's place, or a picture from the skin folder.
struct Overlay
{
    QString key;
    QString text; // a caption, or a picture file name when it ends in .bmp or .jpg
    QColor colour = QColor(0xe4, 0xe4, 0xe4);
    int flags = Qt::AlignCenter;
};

// Caption colours of the program's image buttons by look.
const QColor kHoverCaption(0x45, 0x22, 0x62);
const QColor kDisabledCaption(0x53, 0x60, 0x44);
const QColor kLabel(0x9a, 0xa3, 0xad);

// The window as the program would show it: the background, the given buttons
// with the faces cut from the given pictures, what the program draws itself,
// and the shape's outside white.
QImage screen(const Ini& ini, const std::vector<std::pair<QString, QString>>& buttonFaces,
              const std::vector<Overlay>& overlays = {})
{
    QImage shown = load(*ini.value(QStringLiteral("SCREEN"), QStringLiteral("Main")))
                       .convertToFormat(QImage::Format_RGB32);
    QPainter p(&shown);
    for (const auto& [key, picture] : buttonFaces) {
        const QRect place = rectOf(ini, key);
        p.drawImage(place.topLeft(), faceOf(load(picture), place));
    }
    p.setRenderHint(QPainter::TextAntialiasing);
    for (const Overlay& o : overlays) {
        const QRect place = rectOf(ini, o.key);
        if (o.text.endsWith(QLatin1String(".bmp")) || o.text.endsWith(QLatin1String(".jpg"))) {
            p.drawImage(place.topLeft(), load(o.text));
            continue;
        }
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(13);
        p.setFont(font);
        p.setPen(o.colour);
        p.drawText(place.adjusted(8, 0, -8, 0), o.flags | Qt::TextSingleLine, o.text);
    }
    p.end();
    const QImage shape = load(*ini.value(QStringLiteral("SCREEN"), QStringLiteral("Mask")));
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (isOutside(shape.pixel(x, y)))
                shown.setPixel(x, y, qRgb(255, 255, 255));
    return shown;
}

// The arrow pictures: placed by LEFT_ARROW and RIGHT_ARROW, faces from Arrow.jpg.
void addArrows(const Ini& ini, QImage& shown, int flip)
{
    const QImage arrow = load(QStringLiteral("Arrow.jpg"));
    QPainter p(&shown);
    for (const QString& side : {QStringLiteral("LEFT"), QStringLiteral("RIGHT")}) {
        const QRect place = rectOf(ini, side + QStringLiteral("_ARROW"));
        const QString second =
            (flip ? QStringLiteral("UP_ARROW_") : QStringLiteral("DOWN_ARROW_")) + side + QStringLiteral("1");
        const QRect origin = rectOf(ini, second, QStringLiteral("BUTTONINFO2"));
        p.drawImage(place.topLeft(), arrow.copy(QRect(origin.topLeft() - QPoint(1, 1), place.size())));
    }
}

void PrintTo(const DialogSkin& d, std::ostream* os)
{
    *os << d.ini.toStdString();
}

class SkinTest : public ::testing::TestWithParam<DialogSkin>
{
};

TEST_P(SkinTest, EveryKeyTheDialogReadsIsPresentAndWellFormed)
{
    const DialogSkin& d = GetParam();
    const Ini ini(kSkinDir.filePath(d.ini));
    ASSERT_TRUE(ini.isOpen()) << d.ini.toStdString();
    EXPECT_TRUE(ini.value(QStringLiteral("SCREEN"), QStringLiteral("Main")).value_or(QString()).size() > 0);
    EXPECT_TRUE(ini.value(QStringLiteral("SCREEN"), QStringLiteral("Mask")).value_or(QString()).size() > 0);
    for (const QString& key : d.faced + d.placed) {
        const auto value = ini.value(QStringLiteral("BUTTONINFO"), key);
        ASSERT_TRUE(value.has_value()) << d.ini.toStdString() << ": " << key.toStdString() << " missing";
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

TEST_P(SkinTest, PicturesLoadAndStatePicturesMatchTheBackground)
{
    const DialogSkin& d = GetParam();
    const Ini ini(kSkinDir.filePath(d.ini));
    const QString mainName = ini.value(QStringLiteral("SCREEN"), QStringLiteral("Main")).value_or(QString());
    const QString maskName = ini.value(QStringLiteral("SCREEN"), QStringLiteral("Mask")).value_or(QString());
    const QImage background = load(mainName);
    const QImage shape = load(maskName);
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

TEST_P(SkinTest, ShapeIsARoundedWindowOfPureWhiteAndInsideColours)
{
    const DialogSkin& d = GetParam();
    const Ini ini(kSkinDir.filePath(d.ini));
    const QImage shape = load(*ini.value(QStringLiteral("SCREEN"), QStringLiteral("Mask")));
    ASSERT_FALSE(shape.isNull());
    const int w = shape.width(), h = shape.height();
    for (const QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
        EXPECT_TRUE(isOutside(shape.pixel(corner))) << d.ini.toStdString() << " corner " << corner.x();
    for (const QPoint edge : {QPoint(w / 2, 0), QPoint(0, h / 2), QPoint(w - 1, h / 2), QPoint(w / 2, h - 1)})
        EXPECT_FALSE(isOutside(shape.pixel(edge))) << d.ini.toStdString();
}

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
        bool inside = bounds.contains(place);
        for (int y = place.top(); inside && y <= place.bottom(); ++y)
            for (int x = place.left(); inside && x <= place.right(); ++x)
                inside = !isOutside(shape.pixel(x, y));
        EXPECT_TRUE(inside) << d.ini.toStdString() << ": " << key.toStdString()
                            << " reaches outside the window";
    }
}

TEST_P(SkinTest, ImageButtonsDoNotOverlap)
{
    const DialogSkin& d = GetParam();
    const Ini ini(kSkinDir.filePath(d.ini));
    // The key editor's mask button is the page's background; the page's
    // buttons lie on it by design.
    QStringList faced = d.faced;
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
    const QImage normal = load(d.statePictures.first());
    ASSERT_FALSE(background.isNull());
    ASSERT_FALSE(normal.isNull());
    for (const QString& key : d.faced) {
        const QRect place = rectOf(ini, key);
        // JPEG noise stays well below what a one-pixel slip of an edge costs.
        const double aligned = meanDifference(faceOf(normal, place), background.copy(place));
        const double unshifted = meanDifference(normal.copy(place), background.copy(place));
        EXPECT_LT(aligned, 6) << d.ini.toStdString() << ": " << key.toStdString();
        if (unshifted > 3) {
            EXPECT_LT(aligned * 2, unshifted) << d.ini.toStdString() << ": " << key.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Dialogs, SkinTest, ::testing::ValuesIn(dialogs()),
                         [](const ::testing::TestParamInfo<DialogSkin>& info) {
                             return info.param.ini.section(QLatin1Char('.'), 0, 0).toStdString();
                         });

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
            EXPECT_GT(key.left(), previousRight) << gridKey(id).toStdString() << " left of its neighbour";
            previousRight = key.right();
        }
    }
    // A few keys whose shape makes the layout ANSI.
    const QRect letter = rectOf(ini, gridKey(0x01E));
    EXPECT_EQ(letter.width(), letter.height());
    EXPECT_GT(rectOf(ini, gridKey(0x039)).width(), 6 * letter.width()) << "space bar";
    EXPECT_GT(rectOf(ini, gridKey(0x036)).width(), rectOf(ini, gridKey(0x02A)).width()) << "right shift";
    EXPECT_GT(rectOf(ini, gridKey(0x04E)).height(), 2 * letter.height() - 1) << "keypad +";
    EXPECT_GT(rectOf(ini, gridKey(0x11C)).height(), 2 * letter.height() - 1) << "keypad Enter";
    EXPECT_EQ(rectOf(ini, gridKey(0x01C)).top(), letter.top()) << "Enter on the home row";
    EXPECT_EQ(rectOf(ini, gridKey(0x02B)).top(), rectOf(ini, gridKey(0x010)).top())
        << "backslash above Enter";
}

TEST(MainSkin, KeyButtonsDoNotOverlap)
{
    const Ini ini(kSkinDir.filePath(QStringLiteral("Main.ini")));
    const QStringList keys = gridKeys() + gKeys() + QStringList{QStringLiteral("KEY_FN")};
    ASSERT_EQ(gridKeys().size(), 104);
    ASSERT_EQ(QStringList(gridKeys()).removeDuplicates(), 0);
    for (int i = 0; i < keys.size(); ++i) {
        const QRect a = rectOf(ini, keys[i]);
        ASSERT_FALSE(a.isEmpty()) << keys[i].toStdString();
        for (int j = i + 1; j < keys.size(); ++j)
            EXPECT_FALSE(a.intersects(rectOf(ini, keys[j])))
                << keys[i].toStdString() << " overlaps " << keys[j].toStdString();
    }
}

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
            const auto origin = parseRect(*value);
            ASSERT_TRUE(origin.has_value()) << key.toStdString();
            const QRect cut(origin->topLeft() - QPoint(1, 1), size);
            EXPECT_TRUE(arrow.rect().contains(cut)) << key.toStdString();
            // An arrow, not an empty patch of the picture.
            const QImage face = arrow.copy(cut);
            int bright = 0;
            for (int y = 0; y < face.height(); ++y)
                for (int x = 0; x < face.width(); ++x)
                    bright += qGray(face.pixel(x, y)) > 80;
            EXPECT_GT(bright, 4) << key.toStdString();
        }
    }
}

TEST(MainSkin, LightingPicturesLoadAndFitTheirControls)
{
    for (const QString& name : namedPictures()) {
        const QImage picture = load(name);
        EXPECT_FALSE(picture.isNull()) << name.toStdString();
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

// Renders what each dialog looks like into the build tree, for a person to look at.
TEST(SkinRenders, WriteScreensForReview)
{
    const QDir out(renderDir());
    for (const DialogSkin& d : dialogs()) {
        const Ini ini(kSkinDir.filePath(d.ini));
        const QString stem = d.ini.section(QLatin1Char('.'), 0, 0);
        ASSERT_TRUE(screen(ini, {}).save(out.filePath(stem + QStringLiteral("_background.png"))));
        for (const QString& picture : d.statePictures)
            ASSERT_TRUE(load(picture).save(
                out.filePath(picture.section(QLatin1Char('.'), 0, 0) + QStringLiteral(".png"))));
    }

    // The main window with some keys marked (assigned), profile 1 and the
    // first report rate selected, Apply disabled, bank B and Caps Lock lit, A
    // being edited, S pressed, the macro button and Close under the mouse, and
    // the lighting panel open in a mode with speed and direction.
    const Ini main(kSkinDir.filePath(QStringLiteral("Main.ini")));
    std::vector<std::pair<QString, QString>> faces;
    for (unsigned id : {0x011u, 0x01Fu, 0x020u, 0x012u, 0x039u, 0x03Bu, 0x148u, 0x04Fu})
        faces.emplace_back(gridKey(id), QStringLiteral("main_disable.jpg"));
    for (const char* key :
         {"FUNC_G1", "FUNC_G2", "FUNC_G5", "FUNC_PROFILE1", "FUNC_REPORT1", "CONTROL2_APPLY"})
        faces.emplace_back(QString::fromLatin1(key), QStringLiteral("main_disable.jpg"));
    faces.emplace_back(QStringLiteral("LOCK_AB"), QStringLiteral("main_over.jpg"));
    faces.emplace_back(QStringLiteral("LOCK_CAPS"), QStringLiteral("main_over.jpg"));
    faces.emplace_back(gridKey(0x01E), QStringLiteral("main_over.jpg")); // A: being edited
    faces.emplace_back(gridKey(0x02C), QStringLiteral("main_down.jpg")); // Z: pressed
    faces.emplace_back(QStringLiteral("FUNC_MACRO"), QStringLiteral("main_over.jpg"));
    faces.emplace_back(QStringLiteral("CONTROL_CLOSE"), QStringLiteral("main_over.jpg"));
    const std::vector<Overlay> mainTexts = {
        {QStringLiteral("FUNC_PROFILES"), QStringLiteral("$Profile0"), QColor(0xe4, 0xe4, 0xe4),
         Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("FUNC_PROFILE1"), QStringLiteral("Profile 1")},
        {QStringLiteral("FUNC_PROFILE2"), QStringLiteral("Profile 2")},
        {QStringLiteral("FUNC_PROFILE3"), QStringLiteral("Profile 3")},
        {QStringLiteral("FUNC_MACRO"), QStringLiteral("Macro editor..."), kHoverCaption},
        {QStringLiteral("FUNC_DEFAULT"), QStringLiteral("Default")},
        {QStringLiteral("CONTROL2_APPLY"), QStringLiteral("Apply"), kDisabledCaption},
        {QStringLiteral("CONTROL_OK"), QStringLiteral("OK")},
        {QStringLiteral("CONTROL_CANCEL"), QStringLiteral("Cancel")},
        {QStringLiteral("CONTROL_UsbStatic"), QStringLiteral("Report rate"), kLabel,
         Qt::AlignRight | Qt::AlignVCenter},
        {QStringLiteral("CONTROL_DengStatic"), QStringLiteral("Lighting"), kLabel,
         Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("CONTROL_LightStatic"), QStringLiteral("Brightness"), kLabel,
         Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("CONTROL_SpeedStatic"), QStringLiteral("Speed"), kLabel,
         Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("CONTROL_BLFXStatic"), QStringLiteral("Direction"), kLabel,
         Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("CONTROL_DengStaPic"), QStringLiteral("dengdown.bmp")},
        {QStringLiteral("CONTROL_LightSlider"), QStringLiteral("3.bmp")},
        {QStringLiteral("CONTROL_SpeedSlider"), QStringLiteral("1.bmp")},
        {QStringLiteral("CONTROL_BLFXLStaPic"), QStringLiteral("leftdown.bmp")},
        {QStringLiteral("CONTROL_BLFXRStaPic"), QStringLiteral("rightup.bmp")},
        {QStringLiteral("CONTROL_JDTStatic"), QStringLiteral("jdt3.bmp")},
        {QStringLiteral("CONTROL_XGcombox"), QStringLiteral("Wave"), kLabel,
         Qt::AlignLeft | Qt::AlignVCenter},
    };
    QImage shown = screen(main, faces, mainTexts);
    addArrows(main, shown, 0);
    ASSERT_TRUE(shown.save(out.filePath(QStringLiteral("Main_screen.png"))));
    // Close-ups at three times the size, to judge the legends and the edges.
    ASSERT_TRUE(shown.copy(QRect(40, 196, 420, 160))
                    .scaled(QSize(420, 160) * 3)
                    .save(out.filePath(QStringLiteral("Main_detail_left.png"))));
    ASSERT_TRUE(shown.copy(QRect(790, 190, 360, 320))
                    .scaled(QSize(360, 320) * 3)
                    .save(out.filePath(QStringLiteral("Main_detail_right.png"))));

    // The same in the user mode (254), where the tools take speed's and direction's places.
    const std::vector<Overlay> userMode = {
        {QStringLiteral("CONTROL_DengStaPic"), QStringLiteral("dengdown.bmp")},
        {QStringLiteral("CONTROL_LightSlider"), QStringLiteral("4.bmp")},
        {QStringLiteral("CONTROL_XGcombox"), QStringLiteral("User defined"), kLabel,
         Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("CONTROL_umCombo"), QStringLiteral("User mode 1"), kLabel,
         Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("CONTROL_USERgjStatic"), QStringLiteral("Tool"), kLabel,
         Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("CONTROL_USERgjStaPic1"), QStringLiteral("user1down.bmp")},
        {QStringLiteral("CONTROL_USERgjStaPic2"), QStringLiteral("user2up.bmp")},
        {QStringLiteral("CONTROL_HXsjsStatic"), QStringLiteral("All dark"), kLabel,
         Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("CONTROL_HXsjsStaPic"), QStringLiteral("sjsup.bmp")},
        {QStringLiteral("CONTROL_LEDsjsStatic"), QStringLiteral("All lit"), kLabel,
         Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("CONTROL_LEDsjsStaPic"), QStringLiteral("sjsdown.bmp")},
    };
    shown = screen(main, {{QStringLiteral("FUNC_PROFILE2"), QStringLiteral("main_disable.jpg")}}, userMode);
    addArrows(main, shown, 1);
    ASSERT_TRUE(shown.save(out.filePath(QStringLiteral("Main_usermode.png"))));

    // The key editor on its macro page, the macro tab marked with the over picture.
    const Ini composite(kSkinDir.filePath(QStringLiteral("Composite.ini")));
    faces = {{QStringLiteral("CONTROL_MASK"), QStringLiteral("macro_disable.jpg")},
             {QStringLiteral("CONTROL_MACRO"), QStringLiteral("key_over.jpg")}};
    for (const char* key : {"FUNC_MACRO_ADD", "FUNC_MACRO_DELETE", "FUNC_MACRO_RECORD", "FUNC_MACRO_DELETE2",
                            "FUNC_MACRO_CLEAR", "FUNC_MACRO_UP_TOP", "FUNC_MACRO_UP", "FUNC_MACRO_DOWN",
                            "FUNC_MACRO_DOWN_BOTTOM"})
        faces.emplace_back(QString::fromLatin1(key), QStringLiteral("macro_normal.jpg"));
    faces.emplace_back(QStringLiteral("FUNC_MACRO_UP"), QStringLiteral("macro_over.jpg"));
    faces.emplace_back(QStringLiteral("FUNC_MACRO_CLEAR"), QStringLiteral("macro_down.jpg"));
    std::vector<Overlay> editorTexts = {
        {QStringLiteral("KEY_SETTING"), QStringLiteral("Key settings: G1"), QColor(0xe4, 0xe4, 0xe4),
         Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("CONTROL_KEY"), QStringLiteral("Single key")},
        {QStringLiteral("CONTROL_MACRO"), QStringLiteral("Macro"), kHoverCaption},
        {QStringLiteral("CONTROL_MEDIA"), QStringLiteral("Multimedia")},
        {QStringLiteral("CONTROL_FUNCTION"), QStringLiteral("Function key")},
        {QStringLiteral("CONTROL_OK"), QStringLiteral("OK")},
        {QStringLiteral("CONTROL_CANCEL"), QStringLiteral("Cancel")},
    };
    std::vector<Overlay> macroTexts = editorTexts;
    for (const auto& [key, text] :
         std::vector<std::pair<const char*, const char*>>{{"FUNC_MACRO_RECORD", "Record..."},
                                                          {"FUNC_MACRO_DELETE2", "Delete"},
                                                          {"FUNC_MACRO_UP_TOP", "Top"},
                                                          {"FUNC_MACRO_DOWN", "Down"},
                                                          {"FUNC_MACRO_DOWN_BOTTOM", "Bottom"}})
        macroTexts.push_back({QString::fromLatin1(key), QString::fromLatin1(text)});
    macroTexts.push_back({QStringLiteral("FUNC_MACRO_UP"), QStringLiteral("Up"), kHoverCaption});
    macroTexts.push_back(
        {QStringLiteral("FUNC_MACRO_CLEAR"), QStringLiteral("Clear"), QColor(0x83, 0x2a, 0x26)});
    macroTexts.push_back({QStringLiteral("MARCO_NAME_SETTING"), QStringLiteral("Macro name"), kLabel,
                          Qt::AlignLeft | Qt::AlignVCenter});
    macroTexts.push_back({QStringLiteral("FUNC_MACRO_CYCLES_PROMPT"), QStringLiteral("Repeat"), kLabel,
                          Qt::AlignRight | Qt::AlignVCenter});
    macroTexts.push_back({QStringLiteral("FUNC_MACRO_RECORD_DELAY2"), QStringLiteral("Record the delays"),
                          kLabel, Qt::AlignLeft | Qt::AlignVCenter});
    ASSERT_TRUE(
        screen(composite, faces, macroTexts).save(out.filePath(QStringLiteral("Composite_macro.png"))));
    // ... and in macro-only mode (G9 or the macro button).
    faces = {{QStringLiteral("CONTROL_MASK"), QStringLiteral("macro_disable.jpg")}};
    for (const char* key :
         {"CONTROL_KEY", "CONTROL_MEDIA", "CONTROL_FUNCTION", "CONTROL_CLEAR", "CONTROL_TITLE"})
        faces.emplace_back(QString::fromLatin1(key), QStringLiteral("macro2_disable.jpg"));
    ASSERT_TRUE(screen(composite, faces).save(out.filePath(QStringLiteral("Composite_macroonly.png"))));
    faces = {{QStringLiteral("CONTROL_MASK"), QStringLiteral("media_normal.jpg")},
             {QStringLiteral("CONTROL_MEDIA"), QStringLiteral("key_over.jpg")}};
    editorTexts[3].colour = kHoverCaption;
    editorTexts[2].colour = QColor(0xe4, 0xe4, 0xe4);
    editorTexts.push_back({QStringLiteral("MEDIA_SETTING_TISHI"),
                           QStringLiteral("Choose a multimedia command"), kLabel,
                           Qt::AlignLeft | Qt::AlignVCenter});
    ASSERT_TRUE(
        screen(composite, faces, editorTexts).save(out.filePath(QStringLiteral("Composite_media.png"))));

    const Ini profile(kSkinDir.filePath(QStringLiteral("Profile.ini")));
    ASSERT_TRUE(screen(profile, {{QStringLiteral("CONTROL2_APPLY"), QStringLiteral("Profile_down.jpg")},
                                 {QStringLiteral("FUNC_LOAD"), QStringLiteral("Profile_over.jpg")}})
                    .save(out.filePath(QStringLiteral("Profile_screen.png"))));
    const Ini update(kSkinDir.filePath(QStringLiteral("UpdateDlg.ini")));
    ASSERT_TRUE(screen(update, {{QStringLiteral("CONTROL_UPButton"), QStringLiteral("update_over.jpg")}},
                       {{QStringLiteral("CONTROL_UPStatic"), QStringLiteral("/home/user/Package/update.exe"),
                         kLabel, Qt::AlignLeft | Qt::AlignVCenter}})
                    .save(out.filePath(QStringLiteral("UpdateDlg_screen.png"))));

    // The lighting bitmaps side by side, enlarged.
    const QStringList bitmaps = namedPictures().filter(QStringLiteral(".bmp"));
    QImage sheet(8 * 160, ((bitmaps.size() + 7) / 8) * 40, QImage::Format_RGB32);
    sheet.fill(Qt::black);
    QPainter p(&sheet);
    for (int i = 0; i < bitmaps.size(); ++i)
        p.drawImage(QPoint((i % 8) * 160 + 4, (i / 8) * 40 + 4), load(bitmaps[i]));
    p.end();
    ASSERT_TRUE(sheet.scaled(sheet.size() * 2).save(out.filePath(QStringLiteral("lighting_bitmaps.png"))));
    ASSERT_TRUE(load(QStringLiteral("Arrow.jpg"))
                    .scaled(QSize(76, 40) * 6)
                    .save(out.filePath(QStringLiteral("Arrow.png"))));
}

} // namespace

int main(int argc, char** argv)
{
    // Test discovery runs the program outside the test environment too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
