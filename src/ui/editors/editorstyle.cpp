/*
 * Makes the editors' static labels: each one is named by its control id as a decimal string, has a
 * see-through background, uses the skin face at label size and takes a fixed text colour, read as
 * BGR, through its palette.
 */
#include "ui/editors/editorstyle.h"

#include "widgets/imagebutton.h"
#include "widgets/skinfont.h"

#include <QLabel>

namespace tesmarin::ui::editor {

namespace {
constexpr std::uint32_t kLabelColour = 0xE4E4E4;
}

QLabel* makeLabel(QWidget* parent, int controlId)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::number(controlId));
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setFont(widgets::skinFont(QString::fromLatin1(kFace), kLabelPoints));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, widgets::colorFromBgr(kLabelColour));
    label->setPalette(palette);
    return label;
}

} // namespace tesmarin::ui::editor
