#include "presentation/basedialog.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>

namespace tesmarin::presentation {

QString toQString(const std::filesystem::path& path)
{
    return QString::fromStdU16String(path.generic_u16string());
}

QRegion regionFromShape(const QImage& shape)
{
    if (shape.isNull())
        return {};
    // RGB32 makes every pixel opaque, so only red, green and blue decide.
    const QImage opaque = shape.convertToFormat(QImage::Format_RGB32);
    // MaskInColor: the white pixels become the bitmap's background, which a
    // region leaves out.
    return QRegion(QPixmap::fromImage(opaque).createMaskFromColor(Qt::white, Qt::MaskInColor));
}

SkinRect placeControl(QWidget* control, const CIniFile& skin, std::string_view key, std::string_view section)
{
    const SkinRect r = skinRect(skin, key, section);
    control->setGeometry(r.x, r.y, std::max(r.w, 0), std::max(r.h, 0));
    return r;
}

SkinRect placeWithFaces(widgets::CImageButton* button, const CIniFile& skin, std::string_view key,
                        const widgets::ButtonLooks& looks, std::string_view section)
{
    const SkinRect r = placeControl(button, skin, key, section);
    button->setLooks(looks, QPoint(r.x, r.y));
    if (r.disablesButton())
        button->setEnabled(false);
    return r;
}

SkinRect moveControl(QWidget* control, const CIniFile& skin, std::string_view key, std::string_view section)
{
    const SkinRect r = skinRect(skin, key, section);
    control->move(r.x, r.y);
    control->update();
    return r;
}

SkinRect placeTwoKey(widgets::CImageButton* button, const CIniFile& skin, std::string_view key,
                     std::string_view section, std::string_view secondSection, std::string_view secondKey,
                     const QPixmap& picture)
{
    const SkinRect r = placeControl(button, skin, key, section);
    const SkinCorner corner = skinCorner(skin, secondKey, secondSection);
    button->setLooks({picture, picture, picture, picture, picture}, QPoint(corner.x, corner.y));
    return r;
}

CBaseDialog::CBaseDialog(int dialogId, QWidget* parent, std::filesystem::path iniPath,
                         std::filesystem::path pictureFolder)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_dialogId(dialogId),
      m_iniPath(std::move(iniPath)), m_pictureFolder(std::move(pictureFolder))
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
    if (names.background.empty() || !background.load(picturePath(names.background))) {
        m_status = SkinStatus::BackgroundMissing;
        m_missingPicture = names.background.empty() ? QString() : picturePath(names.background);
    } else if (names.shape.empty() || !shape.load(picturePath(names.shape))) {
        m_status = SkinStatus::ShapeMissing;
        m_missingPicture = names.shape.empty() ? QString() : picturePath(names.shape);
    } else {
        m_status = SkinStatus::Ok;
        m_background = QPixmap::fromImage(background);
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
