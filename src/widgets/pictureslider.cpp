/*
 * Maps positions to pictures and to x coordinates, and turns mouse, key and wheel input into
 * positions. Every input goes through moveTo, which clamps via setPosition and then emits moved;
 * setPosition alone only repaints.
 */
#include "widgets/pictureslider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tesmarin::widgets {

namespace {

// One wheel notch, in eighths of a degree.
constexpr int kWheelStep = 120;

} // namespace

CPictureSlider::CPictureSlider(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void CPictureSlider::setMaximum(int maximum)
{
    // A negative maximum becomes 0, and the current position is clamped into the new range without
    // emitting moved.
    m_maximum = std::max(maximum, 0);
    setPosition(m_position);
}

void CPictureSlider::setChannelInset(int inset)
{
    m_inset = std::max(inset, 0);
}

void CPictureSlider::setPictures(std::vector<QPixmap> pictures)
{
    m_pictures = std::move(pictures);
    // The size is taken from the first picture only if it is non-null; otherwise the widget keeps
    // its size.
    if (!m_pictures.empty() && !m_pictures.front().isNull())
        resize(m_pictures.front().size());
    update();
}

void CPictureSlider::setPosition(int position)
{
    const int clamped = std::clamp(position, 0, m_maximum);
    if (clamped == m_position)
        return;
    m_position = clamped;
    update();
}

QPixmap CPictureSlider::currentPicture() const
{
    // Positions past the end of the list give a null pixmap, which paints nothing.
    return std::size_t(m_position) < m_pictures.size() ? m_pictures[std::size_t(m_position)] : QPixmap();
}

int CPictureSlider::xOfPosition(int position) const
{
    const int span = std::max(width() - 2 * m_inset, 0);
    if (m_maximum == 0)
        return m_inset;
    // Example: width 120, inset 10 and maximum 4 give a span of 100, so position 1 sits at 10 + 25
    // = 35; with maximum 0 every position sits at the inset.
    return m_inset + int(std::lround(double(span) * std::clamp(position, 0, m_maximum) / m_maximum));
}

int CPictureSlider::positionAt(int x) const
{
    const int span = width() - 2 * m_inset;
    if (span <= 0 || m_maximum == 0)
        return 0;
    // The inverse, rounded and clamped: with the same numbers, x = 47 gives 37 × 4 / 100 = 1.48,
    // position 1; a channel of zero or negative width always gives 0.
    return std::clamp(int(std::lround(double(x - m_inset) * m_maximum / span)), 0, m_maximum);
}

QSize CPictureSlider::sizeHint() const
{
    return m_pictures.empty() || m_pictures.front().isNull() ? QSize(150, 24) : m_pictures.front().size();
}

void CPictureSlider::moveTo(int position)
{
    setPosition(position);
    // Emits even when the position did not change, and always emits the clamped value.
    emit moved(m_position);
}

void CPictureSlider::paintEvent(QPaintEvent*)
{
    const QPixmap picture = currentPicture();
    // With no picture nothing is painted, focus mark included.
    if (picture.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture);
    if (hasFocus()) {
        // A thin mark under the thumb shows where the keys act.
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void CPictureSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // Only a left press starts a drag; the move and release handlers act only while it lasts.
    m_dragging = true;
    moveTo(positionAt(event->position().toPoint().x()));
}

void CPictureSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    moveTo(positionAt(event->position().toPoint().x()));
}

void CPictureSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragging || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_dragging = false;
    moveTo(positionAt(event->position().toPoint().x()));
}

void CPictureSlider::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        moveTo(m_position - 1);
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        moveTo(m_position + 1);
        break;
    case Qt::Key_PageUp:
        moveTo(m_position - m_pageStep);
        break;
    case Qt::Key_PageDown:
        moveTo(m_position + m_pageStep);
        break;
    case Qt::Key_Home:
        moveTo(0);
        break;
    case Qt::Key_End:
        moveTo(m_maximum);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void CPictureSlider::wheelEvent(QWheelEvent* event)
{
    // A positive angle is a turn away from the user: one position lower per
    // notch. High-resolution wheels send parts of a notch, which add up.
    m_wheelRest += event->angleDelta().y();
    // Whole notches are taken from the rest one at a time, towards zero. Example: two deltas of 60
    // add up to one step lower; a delta of -300 gives two steps higher and leaves -60.
    while (std::abs(m_wheelRest) >= kWheelStep) {
        const int step = m_wheelRest > 0 ? -1 : 1;
        m_wheelRest += step * kWheelStep;
        moveTo(m_position + step);
    }
    event->accept();
}

} // namespace tesmarin::widgets
