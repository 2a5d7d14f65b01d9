/*
 * Paints a skinned push button and gives assistive technology a matching interface. currentLook
 * ranks the widget's state, and currentPicture maps that look to one of the shared pictures.
 * paintEvent cuts the button's rectangle from that picture, or draws a frame instead, then adds
 * the caption and, while focused and enabled, the focus ring. Enter, leave, press and hide events
 * drive both the hover look and a single-shot tooltip timer. A factory installed at application
 * start gives each button an accessible interface whose name, role and checked state come from the
 * button.
 */
#include "widgets/imagebutton.h"

#include "widgets/skinfont.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace tesmarin::widgets {

namespace {

constexpr int kFocusRingWidth = 2;
constexpr qreal kFocusRingRadius = 4;

// What a screen reader hears of an image button: the stock button interface
// names a button by its caption only and knows nothing of the selected look.
class ImageButtonAccessible final : public QAccessibleWidget
{
public:
    // role() re-reads the selection meaning on each call, so the role given here holds only until
    // it is first asked for; clicked(bool) is registered as the controlling signal.
    explicit ImageButtonAccessible(CImageButton* button)
        : QAccessibleWidget(button, button->selectionMeaning() == CImageButton::Selection::Choice
                                        ? QAccessible::RadioButton
                                        : QAccessible::Button)
    {
        addControllingSignal(QStringLiteral("clicked(bool)"));
    }

    CImageButton* button() const { return static_cast<CImageButton*>(widget()); }

    QAccessible::Role role() const override
    {
        return button()->selectionMeaning() == CImageButton::Selection::Choice ? QAccessible::RadioButton
                                                                               : QAccessible::Button;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return accessibleNameOf(*button());
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // Checkable and checked are set only for a Choice button, so a Mark button is never heard
        // as checked.
        s.pressed = button()->isDown();
        if (button()->selectionMeaning() == CImageButton::Selection::Choice) {
            s.checkable = true;
            s.checked = button()->isSelected();
        }
        return s;
    }

    QStringList actionNames() const override
    {
        if (!button()->isEnabled())
            return {};
        return {pressAction()};
    }

    void doAction(const QString& actionName) override
    {
        // The enabled check is repeated here, so naming the press action on a disabled button does
        // nothing.
        if (actionName == pressAction() && button()->isEnabled())
            button()->click();
    }
};

QAccessibleInterface* imageButtonAccessible(const QString& className, QObject* object)
{
    // Answers only for the exact CImageButton class name; nullptr leaves any other object to other
    // factories or the default interfaces.
    if (className == QLatin1String(CImageButton::staticMetaObject.className()))
        if (auto* b = qobject_cast<CImageButton*>(object))
            return new ImageButtonAccessible(b);
    return nullptr;
}

void installAccessibleFactory()
{
    QAccessible::installFactory(imageButtonAccessible);
}

} // namespace

// Runs once the application object exists, so buttons made afterwards get the custom interface.
Q_COREAPP_STARTUP_FUNCTION(installAccessibleFactory)

QString accessibleNameOf(const CImageButton& button)
{
    // Empty strings count as unset at each step; if all three are empty the name is empty.
    if (!button.accessibleName().isEmpty())
        return button.accessibleName();
    if (!button.text().isEmpty())
        return button.text();
    return button.toolTip();
}

QColor colorFromBgr(std::uint32_t bgr)
{
    // Low byte red, then green, then blue; the top byte is ignored. Example: 0x00336699 gives red
    // 0x99, green 0x66, blue 0x33.
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

CImageButton::CImageButton(QWidget* parent) : QAbstractButton(parent)
{
    m_tooltipTimer.setSingleShot(true);
    m_tooltipTimer.setInterval(kTooltipDelayMs);
    connect(&m_tooltipTimer, &QTimer::timeout, this, &CImageButton::showTooltip);
}

void CImageButton::setLooks(const ButtonLooks& looks)
{
    m_looks = looks;
    update();
}

void CImageButton::setLooks(const ButtonLooks& looks, QPoint origin)
{
    m_origin = origin;
    setLooks(looks);
}

void CImageButton::setOrigin(QPoint origin)
{
    m_origin = origin;
    update();
}

void CImageButton::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void CImageButton::setAlternatives(const QPixmap& first, const QPixmap& second)
{
    m_alternatives[0] = first;
    m_alternatives[1] = second;
    // The mode takes effect at once, with whichever alternative setAlternative last chose;
    // clearAlternatives does not reset that choice.
    m_alternativesOn = true;
    update();
}

void CImageButton::setAlternative(Alternative choice)
{
    m_alternative = choice;
    update();
}

void CImageButton::clearAlternatives()
{
    m_alternatives[0] = m_alternatives[1] = QPixmap();
    m_alternativesOn = false;
    update();
}

void CImageButton::setFrame(const QColor& colour)
{
    m_frame = colour;
    update();
}

void CImageButton::clearFrame()
{
    m_frame.reset();
    update();
}

void CImageButton::setCaptionStyle(const CaptionStyle& style)
{
    m_captionStyle = style;
    update();
}

CImageButton::Look CImageButton::currentLook() const
{
    // The two-picture mode outranks pressed, hover and selected, so its face gives no press
    // feedback.
    if (!isEnabled())
        return Look::Disabled;
    if (m_alternativesOn)
        return m_alternative == Alternative::First ? Look::FirstAlternative : Look::SecondAlternative;
    if (isDown())
        return Look::Pressed;
    if (m_hover)
        return Look::Hover;
    if (m_selected)
        return Look::Selected;
    return Look::Normal;
}

QPixmap CImageButton::currentPicture() const
{
    switch (currentLook()) {
    case Look::Disabled:
        return m_looks.disabled;
    case Look::FirstAlternative:
        return m_alternatives[0];
    case Look::SecondAlternative:
        return m_alternatives[1];
    case Look::Pressed:
        return m_looks.pressed;
    case Look::Hover:
        return m_looks.hover;
    case Look::Selected:
        return m_looks.selected;
    case Look::Normal:
        break;
    }
    return m_looks.normal;
}

void CImageButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const Look look = currentLook();
    // Frame mode replaces only the face; caption and focus ring are still drawn.
    if (m_frame) {
        // A 2-pixel pen on the rectangle from (1, 1) to (width - 1,
        // height - 1): the outermost two pixels of the button.
        const int w = width(), h = height(), f = kFrameWidth;
        painter.fillRect(0, 0, w, f, *m_frame);
        painter.fillRect(0, h - f, w, f, *m_frame);
        painter.fillRect(0, 0, f, h, *m_frame);
        painter.fillRect(w - f, 0, f, h, *m_frame);
    } else {
        const QPixmap picture = currentPicture();
        // The source is the button's size placed one pixel up and left of the origin and clipped
        // to the picture; the clipped part lands at its offset in the button. Example: origin (0,
        // 0) gives source (-1, -1), so the drawn part starts at button pixel (1, 1) and the top
        // row and left column stay unpainted.
        const QRect source(m_origin - QPoint(1, 1), size());
        const QRect inside = source & picture.rect();
        if (!inside.isEmpty())
            painter.drawPixmap(inside.topLeft() - source.topLeft(), picture, inside);
    }
    paintCaption(painter, look);
    if (hasFocus() && isEnabled())
        paintFocusRing(painter);
}

void CImageButton::paintFocusRing(QPainter& painter) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), kFocusRingWidth));
    painter.setBrush(Qt::NoBrush);
    // Insetting by half the pen width keeps the whole stroke inside the widget instead of clipping
    // its outer half.
    const qreal inset = kFocusRingWidth / 2.0;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kFocusRingRadius,
                            kFocusRingRadius);
    painter.restore();
}

void CImageButton::paintCaption(QPainter& painter, Look look) const
{
    if (text().isEmpty())
        return;
    const CaptionStyle& style = m_captionStyle;
    const QFont font = skinFont(style.family, style.pointSize, style.weight);
    painter.setFont(font);

    // These tests read isDown and hover directly rather than the look, so in two-picture mode the
    // caption colour still changes on press and hover.
    QColor colour = style.normal;
    if (look == Look::Disabled)
        colour = style.disabled;
    else if (isDown())
        colour = style.pressed;
    else if (m_hover)
        colour = style.hover;
    else if (m_selected && style.selected)
        colour = *style.selected;
    painter.setPen(colour);

    if (style.angle == 0) {
        // Margins and alignment apply only here; the text is kept to one line.
        painter.drawText(rect().adjusted(style.marginLeft, 0, -style.marginRight, 0),
                         int(style.alignment) | Qt::TextSingleLine, text());
        return;
    }
    const QFontMetrics metrics(font);
    painter.save();
    // The pivot is the top-left of a text box resting on the bottom edge. Drawing at the ascent
    // puts the baseline that far below the pivot, and the negative angle turns counter-clockwise
    // on screen.
    painter.translate(0, height() - metrics.height());
    painter.rotate(-style.angle);
    painter.drawText(QPointF(0, metrics.ascent()), text());
    painter.restore();
}

// Swallowing the ToolTip help event keeps the base class from showing its own tooltip; every other
// event, Hide included, still reaches it.
bool CImageButton::event(QEvent* event)
{
    // The tooltip keeps its own, shorter delay.
    if (event->type() == QEvent::ToolTip)
        return true;
    // A window that hides under the pointer sends no leave: a button shown
    // again elsewhere must not keep its hover look.
    if (event->type() == QEvent::Hide) {
        m_hover = false;
        m_tooltipTimer.stop();
    }
    return QAbstractButton::event(event);
}

void CImageButton::enterEvent(QEnterEvent* event)
{
    // Hover is set for any button, but the timer starts only for one with a tooltip.
    m_hover = true;
    if (!toolTip().isEmpty())
        m_tooltipTimer.start();
    update();
    QAbstractButton::enterEvent(event);
}

void CImageButton::leaveEvent(QEvent* event)
{
    m_hover = false;
    m_tooltipTimer.stop();
    QToolTip::hideText();
    update();
    QAbstractButton::leaveEvent(event);
}

void CImageButton::mousePressEvent(QMouseEvent* event)
{
    m_tooltipTimer.stop();
    QAbstractButton::mousePressEvent(event);
}

void CImageButton::keyPressEvent(QKeyEvent* event)
{
    // Space presses a button on its own; Enter and Return do it at once.
    const int key = event->key();
    // The keypad modifier is masked out so the keypad's Enter counts; other modifiers leave the
    // key to the base class. Repeats are accepted without clicking, so holding Enter presses once.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (!event->isAutoRepeat())
            click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void CImageButton::showTooltip()
{
    // Checked again because the tooltip text may have been cleared while the timer ran.
    if (m_hover && !toolTip().isEmpty())
        QToolTip::showText(QCursor::pos(), toolTip(), this);
}

CImageButton* makeControlButton(QWidget* parent, int controlId)
{
    auto* b = new CImageButton(parent);
    b->setObjectName(QString::number(controlId));
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

} // namespace tesmarin::widgets
