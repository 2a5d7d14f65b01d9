#pragma once

// The busy picture of Apply: ten frames that move on every 50 ms (timer 1050)
// while a transfer runs. The cycle goes on where it stopped at the next show.
// UI thread only.

#include "presentation/inifile.h"

#include <QLabel>
#include <QPixmap>
#include <QTimer>

#include <array>

namespace tesmarin::ui {

class BusyIndicator final : public QObject
{
    Q_OBJECT

public:
    static constexpr int kFrameCount = 10;

    explicit BusyIndicator(QWidget* window);

    // Places the picture with its frames; it stays hidden.
    void place(const presentation::CIniFile& skin, const std::array<QPixmap, kFrameCount>& frames);
    void show();
    void hide();

    QLabel* picture() const { return m_picture; }
    int frame() const { return m_frame; }

private:
    void advance();

    QLabel* m_picture;
    std::array<QPixmap, kFrameCount> m_frames;
    QTimer m_timer;
    int m_frame = 0;
};

} // namespace tesmarin::ui
