#include "presentation/picturestore.h"

#include "model/atomicfile.h"
#include "model/endian.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <system_error>

namespace tesmarin::presentation {

namespace {

// A kept copy: this header, then the rows of pixels, nothing after them.
// Numbers are little-endian.
constexpr std::array<char, 8> kMagic{'T', 'S', 'M', 'P', 'I', 'X', '1', '\n'};
constexpr std::size_t kHeaderSize = 40;
constexpr std::uint32_t kMaxSide = 16384;

struct Header
{
    std::uint64_t sourceSize = 0;
    std::int64_t sourceTime = 0; // the picture file's modification time, in the file clock's ticks
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t format = 0;
    std::uint32_t bytesPerLine = 0;
};

std::array<std::uint8_t, kHeaderSize> encode(const Header& h)
{
    std::array<std::uint8_t, kHeaderSize> bytes{};
    std::memcpy(bytes.data(), kMagic.data(), kMagic.size());
    model::storeLe64(bytes.data() + 8, h.sourceSize);
    model::storeLe64(bytes.data() + 16, std::uint64_t(h.sourceTime));
    model::storeLe32(bytes.data() + 24, h.width);
    model::storeLe32(bytes.data() + 28, h.height);
    model::storeLe32(bytes.data() + 32, h.format);
    model::storeLe32(bytes.data() + 36, h.bytesPerLine);
    return bytes;
}

std::optional<Header> decode(const std::array<std::uint8_t, kHeaderSize>& bytes)
{
    if (std::memcmp(bytes.data(), kMagic.data(), kMagic.size()) != 0)
        return std::nullopt;
    Header h;
    h.sourceSize = model::loadLe64(bytes.data() + 8);
    h.sourceTime = std::int64_t(model::loadLe64(bytes.data() + 16));
    h.width = model::loadLe32(bytes.data() + 24);
    h.height = model::loadLe32(bytes.data() + 28);
    h.format = model::loadLe32(bytes.data() + 32);
    h.bytesPerLine = model::loadLe32(bytes.data() + 36);
    return h;
}

bool isDrawnFormat(std::uint32_t format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied;
}

// What a kept copy of the picture file must say about it: its size and time
// now. Nothing when the file cannot be looked at.
std::optional<Header> sourceOf(const QString& path)
{
    std::error_code error;
    const std::filesystem::path file(path.toStdU16String());
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error)
        return std::nullopt;
    const auto time = std::filesystem::last_write_time(file, error);
    if (error)
        return std::nullopt;
    Header h;
    h.sourceSize = size;
    h.sourceTime = std::int64_t(time.time_since_epoch().count());
    return h;
}

// The kept pixels are mapped, not copied: the image draws straight from the
// file's pages, and only the pages drawn are read. The copy is only ever
// replaced by renaming a new file over it, so the mapped file never changes.
QImage readKept(const QString& keptPath, const Header& source)
{
    auto file = std::make_unique<QFile>(keptPath);
    if (!file->open(QIODevice::ReadOnly))
        return {};
    std::array<std::uint8_t, kHeaderSize> bytes{};
    if (file->read(reinterpret_cast<char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size()))
        return {};
    const std::optional<Header> kept = decode(bytes);
    if (!kept || kept->sourceSize != source.sourceSize || kept->sourceTime != source.sourceTime ||
        kept->width == 0 || kept->height == 0 || kept->width > kMaxSide || kept->height > kMaxSide ||
        !isDrawnFormat(kept->format) || kept->bytesPerLine != kept->width * 4)
        return {};
    const qint64 pixelBytes = qint64(kept->bytesPerLine) * kept->height;
    if (file->size() != qint64(kHeaderSize) + pixelBytes)
        return {};
    const uchar* pixels = file->map(qint64(kHeaderSize), pixelBytes);
    if (pixels == nullptr)
        return {};
    file->close(); // the mapping stays while the object lives
    // The object outlives this thread (pictures are read on worker threads):
    // it takes part in no event handling, so any thread may delete it.
    file->moveToThread(nullptr);
    QImage image(
        pixels, int(kept->width), int(kept->height), qsizetype(kept->bytesPerLine),
        QImage::Format(kept->format), [](void* mapped) { delete static_cast<QFile*>(mapped); }, file.get());
    if (image.isNull())
        return {};
    file.release(); // now the image's
    return image;
}

void keep(const QString& keptPath, const QImage& image, Header header)
{
    header.width = std::uint32_t(image.width());
    header.height = std::uint32_t(image.height());
    header.format = std::uint32_t(image.format());
    header.bytesPerLine = std::uint32_t(image.bytesPerLine());
    if (header.bytesPerLine != header.width * 4)
        return;
    const auto top = encode(header);
    const std::span<const std::uint8_t> pieces[] = {top,
                                                    {image.constBits(), std::size_t(image.sizeInBytes())}};
    // Best effort: without a kept copy the next start decodes again.
    const std::filesystem::path file(keptPath.toStdU16String());
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    model::writePiecesAtomically(file, pieces, error);
}

} // namespace

QString pictureCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/tesmarin/pictures");
}

QImage loadSkinPicture(const QString& path)
{
    return loadSkinPicture(path, pictureCacheFolder());
}

QImage loadSkinPicture(const QString& path, const QString& cacheFolder)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const std::optional<Header> source = sourceOf(absolute);
    if (!source)
        return {};
    const QString kept =
        cacheFolder + QLatin1Char('/') +
        QString::fromLatin1(QCryptographicHash::hash(absolute.toUtf8(), QCryptographicHash::Sha1).toHex()) +
        QStringLiteral(".pix");
    if (!cacheFolder.isEmpty()) {
        QImage image = readKept(kept, *source);
        if (!image.isNull())
            return image;
    }
    QImage image(absolute);
    if (image.isNull())
        return {};
    if (!isDrawnFormat(std::uint32_t(image.format())))
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                              : QImage::Format_RGB32);
    if (!cacheFolder.isEmpty()) {
        keep(kept, image, *source);
        // The decoded pixels go; the window draws from the kept copy, as it
        // does on later starts.
        QImage mapped = readKept(kept, *source);
        if (!mapped.isNull())
            return mapped;
    }
    return image;
}

} // namespace tesmarin::presentation
