#pragma once

// The skin's pictures by file: each file is decoded once and every user holds
// the same implicitly shared pixmap, so a picture used for several purposes
// (the main dialog's second set of state pictures) costs no further memory.
// GUI thread only.

#include <QHash>
#include <QPixmap>
#include <QString>

namespace tesmarin::widgets {

class CPictureCache
{
public:
    // The decoded picture; a null pixmap when the file cannot be read or
    // decoded (tried again at the next call).
    QPixmap picture(const QString& path);
    int count() const { return int(m_pictures.size()); }
    void clear() { m_pictures.clear(); }

private:
    QHash<QString, QPixmap> m_pictures;
};

} // namespace tesmarin::widgets
