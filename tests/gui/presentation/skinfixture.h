/*
 * Gives skin tests a throwaway skin folder: SkinFolder owns a temporary directory, and a test
 * writes Test.ini and the files it names into it before pointing code at folder() or iniPath().
 * The filled helper makes the solid-colour pictures such a folder needs.
 */
#pragma once

#include "presentation/basedialog.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace tesmarin::presentation::test {

// A skin folder built by the test: an INI file and the pictures it names.
class SkinFolder
{
public:
    // A failed directory is only recorded; every later write into it then fails its own assertion.
    SkinFolder() { EXPECT_TRUE(m_dir.isValid()); }

    std::filesystem::path folder() const { return m_dir.path().toStdString(); }
    std::filesystem::path iniPath() const { return folder() / "Test.ini"; }

    void writeIni(const std::string& text) const
    {
        QFile file(QString::fromStdString(iniPath().string()));
        // ASSERT in a void helper ends only this helper on failure; the calling test carries on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.data(), qint64(text.size()));
    }

    void savePicture(const QImage& image, const QString& name) const
    {
        ASSERT_TRUE(image.save(m_dir.filePath(name))) << name.toStdString();
    }

    void writeFile(const QString& name, const QByteArray& bytes) const
    {
        QFile file(m_dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

private:
    // QTemporaryDir deletes the folder and its contents when the SkinFolder is destroyed.
    QTemporaryDir m_dir;
};

// Format_RGB32 has no alpha, so every pixel is the opaque colour given.
inline QImage filled(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace tesmarin::presentation::test
