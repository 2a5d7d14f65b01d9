#include "presentation/basedialog.h"

#include "presentation/picturestore.h"

#include <utility>
#include <vector>

#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>

namespace tesmarin::presentation {

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString toQString(const std::filesystem::path& path)
{
    return QString::fromStdU16String(path.generic_u16string());
}

QRegion regionFromShape(const QImage& shape)
{
    if (shape.isNull())
        return {};
    // RGB32 makes every pixel opaque, so only red, green and blue decide:
    // pure white is outside the window.
    const QImage image = shape.convertToFormat(QImage::Format_RGB32);
    const auto inside = [](QRgb pixel) { return (pixel & 0x00FFFFFFu) != 0x00FFFFFFu; };

    // The region is built band by band: a row whose runs repeat the row above
    // extends that band, so a rounded window costs a few dozen rectangles and
    // one pass over the pixels instead of a bitmap mask and its conversion.
    using Runs = std::vector<std::pair<int, int>>; // [first, end) of each inside run
    std::vector<QRect> rects;
    Runs band;
    Runs row;
    int bandTop = 0;
    const auto closeBand = [&](int bandEnd) {
        for (const auto& [first, end] : band)
            rects.emplace_back(first, bandTop, end - first, bandEnd - bandTop);
    };
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        row.clear();
        for (int x = 0; x < width;) {
            while (x < width && !inside(line[x]))
                ++x;
            const int first = x;
            while (x < width && inside(line[x]))
                ++x;
            if (x > first)
                row.emplace_back(first, x);
        }
        if (y == 0 || row != band) {
            closeBand(y);
            band.swap(row);
            bandTop = y;
        }
    }
    closeBand(image.height());
    // The rectangles are y-x sorted, one height per band and never touching
    // side by side, which is the form setRects() takes as it is.
    QRegion region;
    region.setRects(rects.data(), int(rects.size()));
    return region;
}

CBaseDialog::CBaseDialog(QWidget* parent, std::filesystem::path iniPath, std::filesystem::path pictureFolder)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_iniPath(std::move(iniPath)),
      m_pictureFolder(std::move(pictureFolder))
{
}

QString CBaseDialog::picturePath(std::string_view name) const
{
    return toQString(skinPicturePath(m_pictureFolder, name));
}

CBaseDialog::SkinStatus CBaseDialog::initialiseSkin()
{
    m_applyingSkin = true;
    m_missingPicture.clear();
    // An unreadable skin file reads as an empty one: no background picture.
    m_skin.load(m_iniPath);
    const ScreenPictures names = screenPictures(m_skin);

    QImage background;
    QImage shape;
    if (names.background.empty() || (background = loadSkinPicture(picturePath(names.background))).isNull()) {
        m_status = SkinStatus::BackgroundMissing;
        m_missingPicture = names.background.empty() ? QString() : picturePath(names.background);
    } else if (names.shape.empty() || (shape = loadSkinPicture(picturePath(names.shape))).isNull()) {
        m_status = SkinStatus::ShapeMissing;
        m_missingPicture = names.shape.empty() ? QString() : picturePath(names.shape);
    } else {
        m_status = SkinStatus::Ok;
        m_background = QPixmap::fromImage(std::move(background));
        setFixedSize(m_background.size());
        m_shape = regionFromShape(shape);
        if (!m_shape.isEmpty())
            setMask(m_shape);
    }
    m_applyingSkin = false;
    return m_status;
}

QString CBaseDialog::skinFailureMessage() const
{
    const QString ini = toQString(m_iniPath);
    switch (m_status) {
    case SkinStatus::BackgroundMissing:
        if (m_missingPicture.isEmpty())
            return QStringLiteral("The skin file %1 names no background picture.").arg(ini);
        return QStringLiteral("Cannot load the background picture %1 named by the skin file %2.")
            .arg(m_missingPicture, ini);
    case SkinStatus::ShapeMissing:
        if (m_missingPicture.isEmpty())
            return QStringLiteral("The skin file %1 names no shape picture.").arg(ini);
        return QStringLiteral("Cannot load the shape picture %1 named by the skin file %2.")
            .arg(m_missingPicture, ini);
    case SkinStatus::NotRead:
    case SkinStatus::Ok:
        break;
    }
    return {};
}

void CBaseDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_background);
}

void CBaseDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    // The window system moves the window where it can (Wayland allows
    // nothing else); elsewhere the dialog follows the mouse itself.
    if (windowHandle() != nullptr && windowHandle()->startSystemMove())
        return;
    m_dragging = true;
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void CBaseDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - m_dragOffset);
    else
        QDialog::mouseMoveEvent(event);
}

void CBaseDialog::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}

} // namespace tesmarin::presentation
