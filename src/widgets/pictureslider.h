#pragma once

// A slider drawn entirely from pictures: one picture per position (the level
// pictures of the skin), shown whole; the thumb is part of the picture. The
// positions run from 0 to a maximum, spread evenly over the channel between
// the two insets. Every input reports the position it leads to with moved(),
// also when the position stays the same (the receiver decides what a repeat
// means): a press in the channel, each mouse move while dragging, the
// release, the arrow keys (Left and Up one lower, Right and Down one higher),
// Page Up and Page Down (a page lower or higher), Home and End, and each
// mouse-wheel step (away from the user one lower, towards the user one
// higher). Positions stay within the range. UI thread only.

#include <QPixmap>
#include <QWidget>

#include <vector>

namespace tesmarin::widgets {

class CPictureSlider : public QWidget
{
    Q_OBJECT

public:
    explicit CPictureSlider(QWidget* parent = nullptr);

    // Positions 0..maximum; the position is brought into the new range.
    void setMaximum(int maximum);
    int maximum() const { return m_maximum; }
    void setPageStep(int step) { m_pageStep = step; }
    int pageStep() const { return m_pageStep; }
    // Pixels from each side to the first and last position's centre.
    void setChannelInset(int inset);
    int channelInset() const { return m_inset; }

    // The picture of each position; a position without one shows nothing.
    // The slider takes the size of the first picture.
    void setPictures(std::vector<QPixmap> pictures);
    // Shows that position without reporting it (a refresh by the program).
    void setPosition(int position);
    int position() const { return m_position; }
    QPixmap currentPicture() const;

    // The x coordinate (in the slider) of a position's centre, and the
    // position nearest to an x coordinate.
    int xOfPosition(int position) const;
    int positionAt(int x) const;

    QSize sizeHint() const override;

signals:
    // The position an input led to.
    void moved(int position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void moveTo(int position);

    std::vector<QPixmap> m_pictures;
    int m_maximum = 4;
    int m_pageStep = 10;
    int m_inset = 10;
    int m_position = 0;
    int m_wheelRest = 0; // wheel angle not yet a whole step
    bool m_dragging = false;
};

} // namespace tesmarin::widgets
