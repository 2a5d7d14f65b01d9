/*
 * Animates a hidden label through kFrameCount pixmaps on a 50 ms QTimer; show starts it at the
 * kept frame index, hide stops it, and the index is never reset.
 */
#include "ui/main/busyindicator.h"

#include "ui/common/controlids.h"
#include "widgets/skinplacement.h"

namespace tesmarin::ui {

namespace {
constexpr int kPeriodMs = 50;
}

// The label is a child of the window, so the window owns it.
BusyIndicator::BusyIndicator(QWidget* window) : QObject(window), m_picture(new QLabel(window))
{
    m_picture->setObjectName(QString::number(control::kBusy));
    m_picture->hide();
    m_timer.setInterval(kPeriodMs);
    connect(&m_timer, &QTimer::timeout, this, &BusyIndicator::advance);
}

void BusyIndicator::place(const presentation::CIniFile& skin, const std::array<QPixmap, kFrameCount>& frames)
{
    m_frames = frames;
    widgets::placeControl(m_picture, skin, "CONTROL_JDTStatic");
    m_picture->setPixmap(m_frames[0]);
    m_picture->hide();
}

void BusyIndicator::show()
{
    m_picture->setPixmap(m_frames[std::size_t(m_frame)]);
    m_picture->show();
    m_timer.start();
}

void BusyIndicator::hide()
{
    m_timer.stop();
    m_picture->hide();
}

void BusyIndicator::advance()
{
    m_picture->setPixmap(m_frames[std::size_t(m_frame)]);
    // The index wraps, so after frame 9 the next tick shows frame 0.
    m_frame = (m_frame + 1) % kFrameCount;
}

} // namespace tesmarin::ui
