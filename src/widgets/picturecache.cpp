/*
 * Keys pictures by absolute path, so different spellings of one file share one decoded pixmap;
 * failed loads are not stored.
 */
#include "widgets/picturecache.h"

#include <QFileInfo>
#include <QImage>

namespace tesmarin::widgets {

QPixmap CPictureCache::picture(const QString& path)
{
    const QString key = QFileInfo(path).absoluteFilePath();
    const auto it = m_pictures.constFind(key);
    if (it != m_pictures.constEnd())
        return *it;
    const QImage image(key);
    if (image.isNull())
        return {};
    const QPixmap pixmap = QPixmap::fromImage(image);
    m_pictures.insert(key, pixmap);
    return pixmap;
}

} // namespace tesmarin::widgets
