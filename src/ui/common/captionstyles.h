#pragma once

// The caption looks shared by the image buttons of the program's windows:
// one set of colours for normal, hover, pressed and disabled captions.

#include "widgets/imagebutton.h"

#include <cstdint>

namespace tesmarin::ui {

// Also the colour of every light text on the windows' dark pictures.
inline constexpr std::uint32_t kCaptionNormal = 0xE4E4E4;
inline constexpr std::uint32_t kCaptionHover = 0x622245;
inline constexpr std::uint32_t kCaptionPressed = 0x262A83;
inline constexpr std::uint32_t kCaptionDisabled = 0x446053;

// The light text colour as a style sheet names it ("#e4e4e4").
inline QString lightTextColourName()
{
    return widgets::colorFromBgr(kCaptionNormal).name();
}

inline widgets::CaptionStyle captionStyle(const char* family, qreal points, Qt::Alignment alignment)
{
    widgets::CaptionStyle style;
    style.family = QString::fromLatin1(family);
    style.pointSize = points;
    style.normal = widgets::colorFromBgr(kCaptionNormal);
    style.hover = widgets::colorFromBgr(kCaptionHover);
    style.pressed = widgets::colorFromBgr(kCaptionPressed);
    style.disabled = widgets::colorFromBgr(kCaptionDisabled);
    style.alignment = alignment;
    return style;
}

} // namespace tesmarin::ui
