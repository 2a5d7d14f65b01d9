#pragma once

// The skin's large pictures in the form they are drawn in. Decoding the
// window's JPEG and BMP pictures was most of the program's start-up; the
// first start decodes each one and keeps its pixels in the user's cache
// folder, later starts read them back, which costs one read instead of a
// decode. A kept copy is used only while the picture file has the same size
// and modification time and the copy's own header and length check out;
// anything else (a changed skin, a damaged or foreign file) is decoded again
// and the copy replaced. Thread-safe.

#include <QImage>
#include <QString>

namespace tesmarin::presentation {

// The folder of the kept copies: "tesmarin/pictures" in the user's cache
// folder (XDG_CACHE_HOME).
QString pictureCacheFolder();

// The picture at `path` as an RGB32 (opaque) or premultiplied ARGB32 image;
// null when the file cannot be read or decoded.
QImage loadSkinPicture(const QString& path);
QImage loadSkinPicture(const QString& path, const QString& cacheFolder);

} // namespace tesmarin::presentation
