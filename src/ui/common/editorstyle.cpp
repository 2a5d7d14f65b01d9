/*
 * Builds the editor's labels: named by their control number, transparent over the page's picture,
 * in the editor face at label size and in the light caption colour.
 */
#include "ui/common/editorstyle.h"

#include "ui/common/captionstyles.h"
#include "widgets/imagebutton.h"
#include "widgets/skinfont.h"

#include <QLabel>

namespace tesmarin::ui::editor {

QLabel* makeLabel(QWidget* parent, int controlId)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::number(controlId));
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setFont(widgets::skinFont(QString::fromLatin1(kFace), kLabelPoints));
    QPalette palette = label->palette();
    // QLabel paints its text with the WindowText role.
    palette.setColor(QPalette::WindowText, widgets::colorFromBgr(kCaptionNormal));
    label->setPalette(palette);
    return label;
}

} // namespace tesmarin::ui::editor
