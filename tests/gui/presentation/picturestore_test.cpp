// The kept copies of the skin's pictures: read back instead of decoded while
// the picture file is unchanged, decoded again when it changed or the copy
// is damaged, and never trusted beyond what its header and length allow.

#include "presentation/picturestore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

using tesmarin::presentation::loadSkinPicture;

namespace {

class PictureStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(qRgb(10, 20, 30));
        picture.setPixel(3, 4, qRgb(200, 100, 50));
        ASSERT_TRUE(picture.save(m_picture, "BMP"));
        m_expected = picture;
    }

    QString keptCopy() const
    {
        const QStringList files = QDir(m_cache).entryList(QDir::Files);
        return files.size() == 1 ? m_cache + QLatin1Char('/') + files.front() : QString();
    }
    QByteArray read(const QString& path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void write(const QString& path, const QByteArray& bytes) const
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QTemporaryDir m_dir;
    QString m_picture = m_dir.filePath(QStringLiteral("picture.bmp"));
    QString m_cache = m_dir.filePath(QStringLiteral("cache"));
    QImage m_expected;
};

TEST_F(PictureStore, TheFirstLoadKeepsTheDecodedPixelsAndTheNextReadsThem)
{
    const QImage first = loadSkinPicture(m_picture, m_cache);
    EXPECT_EQ(first, m_expected);
    const QString kept = keptCopy();
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_EQ(read(kept).size(), 40 + 40 * 30 * 4);

    // A pixel changed in the kept copy only shows that it is what is read.
    QByteArray bytes = read(kept);
    const qsizetype pixel = 40 + (4 * 40 + 3) * 4;
    bytes[pixel] = char(0x77); // blue of (3, 4)
    write(kept, bytes);
    const QImage again = loadSkinPicture(m_picture, m_cache);
    EXPECT_EQ(qBlue(again.pixel(3, 4)), 0x77);
    EXPECT_EQ(again.format(), QImage::Format_RGB32);

    // The read pixels are the kept copy's own: changing them in the program
    // changes the picture only, never the copy.
    QImage painted = again;
    painted.fill(qRgb(255, 0, 0));
    EXPECT_EQ(read(kept), bytes);
    EXPECT_EQ(qBlue(again.pixel(3, 4)), 0x77);
}

TEST_F(PictureStore, AChangedPictureFileIsDecodedAgain)
{
    loadSkinPicture(m_picture, m_cache);
    const QImage before = loadSkinPicture(m_picture, m_cache); // read from the kept copy
    QImage changed(40, 30, QImage::Format_RGB32);
    changed.fill(qRgb(1, 2, 3));
    ASSERT_TRUE(changed.save(m_picture, "BMP"));
    // Same size: the modification time tells.
    std::filesystem::last_write_time(m_picture.toStdString(),
                                     std::filesystem::last_write_time(m_picture.toStdString()) +
                                         std::chrono::seconds(5));
    EXPECT_EQ(loadSkinPicture(m_picture, m_cache), changed);
    EXPECT_EQ(loadSkinPicture(m_picture, m_cache), changed); // from the replaced copy
    // A picture read before the copy was replaced keeps its pixels.
    EXPECT_EQ(before, m_expected);
}

TEST_F(PictureStore, ADamagedKeptCopyIsDecodedAgainAndReplaced)
{
    loadSkinPicture(m_picture, m_cache);
    const QString kept = keptCopy();
    const QByteArray good = read(kept);
    const auto withWord = [&good](int offset, quint32 value) {
        QByteArray bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[offset + i] = char(value >> (8 * i));
        return bytes;
    };
    const struct
    {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"header cut short", good.left(20)},
        {"pixels cut short", good.left(good.size() - 1)},
        {"a byte too many", good + QByteArray(1, '\0')},
        {"another magic", QByteArray("XXXXXXXX") + good.mid(8)},
        {"a huge width", withWord(24, 0x7FFFFFFF)},
        {"width and length disagree", withWord(24, 41)},
        {"height zero", withWord(28, 0)},
        {"an unknown format", withWord(32, 99)},
        {"a padded line", withWord(36, 164)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write(kept, c.bytes);
        EXPECT_EQ(loadSkinPicture(m_picture, m_cache), m_expected);
        EXPECT_EQ(read(kept), good); // replaced by a whole copy
    }
}

TEST_F(PictureStore, WhatCannotBeReadIsNullAndKeepsNothing)
{
    write(m_dir.filePath(QStringLiteral("broken.jpg")), "not a picture");
    EXPECT_TRUE(loadSkinPicture(m_dir.filePath(QStringLiteral("broken.jpg")), m_cache).isNull());
    EXPECT_TRUE(loadSkinPicture(m_dir.filePath(QStringLiteral("missing.jpg")), m_cache).isNull());
    EXPECT_FALSE(QDir(m_cache).exists() && !QDir(m_cache).isEmpty());

    // Without a cache folder the picture is decoded each time.
    EXPECT_EQ(loadSkinPicture(m_picture, QString()), m_expected);
    EXPECT_FALSE(QDir(m_cache).exists());
}

} // namespace
