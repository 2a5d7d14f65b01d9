#pragma once

// The key editor's lettering, shared by its pages: the face, the sizes and
// the labels' look.

#include <QtGlobal>

class QLabel;
class QWidget;

namespace tesmarin::ui::editor {

inline constexpr char kFace[] = "Arial Unicode MS";
inline constexpr qreal kInputPoints = 18;
inline constexpr qreal kListPoints = 12;
inline constexpr qreal kCaptionPoints = 9;
inline constexpr qreal kLabelPoints = 10;

// A control of the editor and its place in the skin.
struct SkinnedControl
{
    int id;
    const char* skinKey;
};

// A label of the editor named by its control number: light text on the
// page's picture.
QLabel* makeLabel(QWidget* parent, int controlId);

} // namespace tesmarin::ui::editor
