#pragma once

// The base of every skinned dialog: a frameless window painted from its
// background picture, shaped by its shape picture, as large as the
// background, and dragged by a press anywhere on its own surface. The
// dialog's skin file names the pictures (SCREEN) and places the controls
// (BUTTONINFO, BUTTONINFO2) through the readers below.

#include "presentation/inifile.h"
#include "presentation/skinvalues.h"

#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRegion>
#include <QString>

#include <filesystem>
#include <string_view>

namespace tesmarin::presentation {

// The window region of a shape picture: every pixel whose red, green and
// blue are all 255 lies outside, every other pixel inside (alpha ignored).
QRegion regionFromShape(const QImage& shape);

class CBaseDialog : public QDialog
{
    Q_OBJECT

public:
    enum class SkinStatus
    {
        NotRead,
        Ok,
        BackgroundMissing,
        ShapeMissing
    };

    // Pictures named by the skin are looked up in pictureFolder.
    CBaseDialog(QWidget* parent, std::filesystem::path iniPath, std::filesystem::path pictureFolder);

    // Reads the skin file and applies the background, size and shape. A
    // dialog whose background or shape picture cannot be loaded cannot be
    // shown: the caller ends the program with skinFailureMessage() and a
    // non-zero exit code.
    SkinStatus initialiseSkin();
    SkinStatus skinStatus() const { return m_status; }
    // The picture that could not be loaded (full path; empty when the skin
    // names none), and a message naming it and the skin file; both empty
    // while the skin is fine.
    QString missingPicture() const { return m_missingPicture; }
    QString skinFailureMessage() const;

    const CIniFile& skin() const { return m_skin; }
    const std::filesystem::path& iniPath() const { return m_iniPath; }
    const std::filesystem::path& pictureFolder() const { return m_pictureFolder; }
    // A picture named by the skin, as a path in the picture folder.
    QString picturePath(std::string_view name) const;
    const QPixmap& background() const { return m_background; }
    // The window region applied from the shape picture (empty: none applied).
    const QRegion& windowShape() const { return m_shape; }
    // True while initialiseSkin() runs.
    bool isApplyingSkin() const { return m_applyingSkin; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::filesystem::path m_iniPath;
    std::filesystem::path m_pictureFolder;
    CIniFile m_skin;
    QPixmap m_background;
    QRegion m_shape;
    SkinStatus m_status = SkinStatus::NotRead;
    QString m_missingPicture;
    bool m_applyingSkin = false;
    bool m_dragging = false;
    QPoint m_dragOffset;
};

// Converts between the core's paths and Qt's strings without losing
// characters on any platform.
QString toQString(const std::filesystem::path& path);
// A text of the core (UTF-8: language texts, key names) as Qt's string.
QString fromUtf8(std::string_view text);

} // namespace tesmarin::presentation
