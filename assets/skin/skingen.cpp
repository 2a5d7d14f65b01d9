// tesmarin_skingen: writes the default skin (INI files and pictures) into a
// folder, from the layout in skinlayout.cpp.
//
//   tesmarin_skingen --out DIR [--fonts DIR] [--version TEXT]

#include "skinart.h"
#include "skinlayout.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <set>

using namespace tesmarin::skin;

namespace {

bool g_failed = false;

void fail(const QString& message)
{
    std::fprintf(stderr, "tesmarin_skingen: %s\n", qPrintable(message));
    g_failed = true;
}

// The look a control takes in a whole-dialog picture: the first of its looks,
// in the order normal, hover, marked, disabled, pressed, that is cut from this
// picture (so a picture shared by pressed and disabled shows the disabled look).
Look lookIn(const Control& c, const Picture& picture)
{
    if (c.faces.empty())
        return picture.look;
    for (Look look : {Look::Normal, Look::Hover, Look::Marked, Look::Disabled, Look::Pressed})
        if (c.faces[static_cast<size_t>(look)] == picture.file)
            return look;
    return Look::Disabled; // no look of this control comes from this picture
}

bool drawnIn(const Control& c, Page page)
{
    return c.page == Page::None || c.page == page || (c.page == Page::Macro && page == Page::MacroOnly);
}

// The background shows every control in its normal look where it sits; the
// state pictures are drawn one pixel up and left, because buttons cut their
// faces from them at (x - 1, y - 1).
QImage render(const Dialog& d, const Picture* picture, const QString& version)
{
    QImage img(d.width, d.height, QImage::Format_RGB32);
    img.fill(colour::window);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const bool composite = d.ini == "Composite.ini";
    const Page page = picture ? picture->page : composite ? Page::Key : Page::None;
    if (picture)
        p.translate(-1, -1);
    drawSurface(p, d);
    for (const Control& c : d.controls)
        if (drawnIn(c, page))
            drawControl(p, c, picture ? lookIn(c, *picture) : Look::Normal, page, version);
    return img;
}

// Pure white is outside the window, everything else inside.
QImage maskPicture(const Dialog& d)
{
    QImage img(d.width, d.height, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillPath(windowShape(d), Qt::black);
    return img;
}

void save(const QImage& image, const QDir& dir, const QString& name)
{
    const bool jpeg = name.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive);
    if (!image.save(dir.filePath(name), jpeg ? "JPG" : "BMP", jpeg ? 95 : -1))
        fail(QStringLiteral("cannot write %1").arg(dir.filePath(name)));
}

QString rectValue(const Rect& r)
{
    return QStringLiteral("%1,%2,%3,%4").arg(r.x).arg(r.y).arg(r.w).arg(r.h);
}

void writeIni(const Dialog& d, const QDir& dir)
{
    QString text = QStringLiteral("; Generated at build time by tesmarin_skingen from the skin layout.\r\n"
                                  "; Places are x,y,width,height in pixels of the dialog.\r\n");
    text += QStringLiteral("[SCREEN]\r\nMain=%1\r\nMask=%2\r\n")
                .arg(QString::fromStdString(d.background), QString::fromStdString(d.mask));
    for (const auto& [key, value] : d.screenExtras)
        text += QString::fromStdString(key + "=" + value) + QStringLiteral("\r\n");
    text += QStringLiteral("[BUTTONINFO]\r\n");
    for (const Control& c : d.controls)
        text += QString::fromStdString(c.key) + QLatin1Char('=') + rectValue(c.rect) + QStringLiteral("\r\n");
    if (!d.origins.empty()) {
        text += QStringLiteral("[BUTTONINFO2]\r\n");
        for (const Origin& o : d.origins)
            text +=
                QString::fromStdString(o.key) + QLatin1Char('=') + rectValue(o.rect) + QStringLiteral("\r\n");
    }
    QFile file(dir.filePath(QString::fromStdString(d.ini)));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0 ||
        !file.flush())
        fail(QStringLiteral("cannot write %1").arg(file.fileName()));
}

// A layout mistake must stop the build, not ship a skin with a button off the
// window or two controls answering to one key.
void checkLayout(const Dialog& d)
{
    std::set<std::string> keys;
    for (const Control& c : d.controls) {
        if (!keys.insert(c.key).second)
            fail(QStringLiteral("%1: key %2 is placed twice")
                     .arg(QString::fromStdString(d.ini), QString::fromStdString(c.key)));
        if (c.rect.x < 1 || c.rect.y < 1 || c.rect.w < 1 || c.rect.h < 1 || c.rect.right() > d.width ||
            c.rect.bottom() > d.height)
            fail(QStringLiteral("%1: %2 lies outside the dialog")
                     .arg(QString::fromStdString(d.ini), QString::fromStdString(c.key)));
        if (!c.faces.empty() && c.faces.size() != static_cast<size_t>(kLookCount))
            fail(QStringLiteral("%1: %2 needs five faces")
                     .arg(QString::fromStdString(d.ini), QString::fromStdString(c.key)));
    }
}

void loadFonts(const QString& folder)
{
    QString family;
    for (const char* file : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"}) {
        const int id = folder.isEmpty() ? -1 : QFontDatabase::addApplicationFont(QDir(folder).filePath(file));
        if (id >= 0 && family.isEmpty() && !QFontDatabase::applicationFontFamilies(id).isEmpty())
            family = QFontDatabase::applicationFontFamilies(id).first();
    }
    if (family.isEmpty()) {
        std::fprintf(stderr, "tesmarin_skingen: DejaVu Sans not found in '%s'; using the default font\n",
                     qPrintable(folder));
        family = QGuiApplication::font().family();
    }
    setFontFamily(family);
}

} // namespace

int main(int argc, char** argv)
{
    // The generator never shows a window; it must run on build machines without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QString out, fonts, version = QStringLiteral("0.1.0");
    const QStringList args = QGuiApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (i + 1 < args.size() && a == QLatin1String("--out"))
            out = args[++i];
        else if (i + 1 < args.size() && a == QLatin1String("--fonts"))
            fonts = args[++i];
        else if (i + 1 < args.size() && a == QLatin1String("--version"))
            version = args[++i];
        else {
            std::fprintf(stderr, "usage: tesmarin_skingen --out DIR [--fonts DIR] [--version TEXT]\n");
            return 2;
        }
    }
    if (out.isEmpty()) {
        std::fprintf(stderr, "usage: tesmarin_skingen --out DIR [--fonts DIR] [--version TEXT]\n");
        return 2;
    }
    QDir dir(out);
    if (!dir.mkpath(QStringLiteral("."))) {
        fail(QStringLiteral("cannot create %1").arg(out));
        return 1;
    }
    loadFonts(fonts);

    const std::vector<Dialog> dialogs = allDialogs();
    for (const Dialog& d : dialogs) {
        checkLayout(d);
        writeIni(d, dir);
        save(render(d, nullptr, version), dir, QString::fromStdString(d.background));
        save(maskPicture(d), dir, QString::fromStdString(d.mask));
        for (const Picture& picture : d.pictures)
            save(render(d, &picture, version), dir, QString::fromStdString(picture.file));
    }
    const Dialog& main = dialogs.front();
    save(arrowPicture(main), dir, QStringLiteral("Arrow.jpg"));
    save(colourField(main.width, main.height), dir, QStringLiteral("main_color0.jpg"));
    save(colourSwatches(main.width, main.height), dir, QStringLiteral("main_color1.jpg"));
    for (const auto& [name, image] : lightingPictures())
        save(image, dir, name);
    return g_failed ? 1 : 0;
}
