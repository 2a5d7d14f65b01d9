#pragma once

// The picture button of the skinned dialogs. Its faces are cut from pictures
// of the whole dialog, one picture per state: the button shows the rectangle
// of its own size whose top-left corner is at (x - 1, y - 1) of the picture,
// (x, y) being its origin (normally its place in the skin). The look comes
// from the state, first match wins:
//   disabled -> two-picture mode (the chosen alternative) -> pressed ->
//   hover -> selected -> normal.
// In frame mode it draws a 2-pixel frame in the frame colour instead of its
// face. A caption, when set, is drawn over the face with the caption style.
// The tooltip (QWidget::toolTip) shows 300 ms (the tooltip delay) after the
// mouse enters; an empty text gives none.
// From the keyboard: Tab reaches it, a ring in the palette's highlight colour
// (the skin's accent) shows the focus, Space, Enter and Return press it.
// Screen readers know it by its accessible name, else its caption, else its
// tooltip (an icon-only button); its tooltip is its description.

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPoint>
#include <QTimer>

#include <cstdint>
#include <optional>

namespace tesmarin::widgets {

// The five pictures of a button's looks; usually the state pictures of the
// whole dialog, shared by every button.
struct ButtonLooks
{
    QPixmap normal;
    QPixmap hover;
    QPixmap pressed;
    QPixmap disabled;
    QPixmap selected;
};

struct CaptionStyle
{
    QString family;
    qreal pointSize = 10;
    int weight = 400; // 1 to 1000, 400 regular, 700 bold
    QColor normal = Qt::white;
    QColor hover = Qt::white;
    QColor pressed = Qt::white;
    QColor disabled = Qt::gray;
    // For the selected look; the normal colour when unset.
    std::optional<QColor> selected;
    Qt::Alignment alignment = Qt::AlignCenter;
    // Pixels kept free at the left and right edges (unrotated captions).
    int marginLeft = 0;
    int marginRight = 0;
    // Counter-clockwise, in degrees. A rotated caption starts at the left
    // edge with its text box resting on the bottom edge, and turns about the
    // box's top-left corner.
    qreal angle = 0;
};

// A colour given as 0x00BBGGRR.
QColor colorFromBgr(std::uint32_t bgr);

class CImageButton : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Look
    {
        Normal,
        Hover,
        Pressed,
        Disabled,
        Selected,
        FirstAlternative,
        SecondAlternative
    };
    enum class Alternative
    {
        First,
        Second
    };
    // What the selected look tells: a mark (a key that assigns something),
    // or the chosen one of a set (the active profile, the report rate),
    // which assistive technology hears as a checked radio button.
    enum class Selection
    {
        Mark,
        Choice
    };

    static constexpr int kTooltipDelayMs = 300;
    static constexpr int kFrameWidth = 2;

    explicit CImageButton(QWidget* parent = nullptr);

    void setLooks(const ButtonLooks& looks);
    void setLooks(const ButtonLooks& looks, QPoint origin);
    const ButtonLooks& looks() const { return m_looks; }
    void setOrigin(QPoint origin);
    QPoint origin() const { return m_origin; }

    // The marked look, for example the current profile's button.
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setSelectionMeaning(Selection meaning) { m_selectionMeaning = meaning; }
    Selection selectionMeaning() const { return m_selectionMeaning; }

    // Two-picture mode: while on, the chosen picture is shown in every state
    // but the disabled one.
    void setAlternatives(const QPixmap& first, const QPixmap& second);
    void setAlternative(Alternative choice);
    void clearAlternatives();
    bool hasAlternatives() const { return m_alternativesOn; }

    void setFrame(const QColor& colour);
    void clearFrame();
    std::optional<QColor> frame() const { return m_frame; }

    void setCaptionStyle(const CaptionStyle& style);
    const CaptionStyle& captionStyle() const { return m_captionStyle; }

    // Milliseconds from the mouse entering to the tooltip; kTooltipDelayMs
    // unless set (tests set a short one rather than wait).
    void setTooltipDelay(int msec) { m_tooltipTimer.setInterval(msec); }
    int tooltipDelay() const { return m_tooltipTimer.interval(); }

    Look currentLook() const;
    // The picture of the current look (null when the look has none).
    QPixmap currentPicture() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void paintCaption(QPainter& painter, Look look) const;
    void paintFocusRing(QPainter& painter) const;
    void showTooltip();

    ButtonLooks m_looks;
    QPoint m_origin{1, 1};
    bool m_selected = false;
    Selection m_selectionMeaning = Selection::Mark;
    bool m_hover = false;
    bool m_alternativesOn = false;
    Alternative m_alternative = Alternative::First;
    QPixmap m_alternatives[2];
    std::optional<QColor> m_frame;
    CaptionStyle m_captionStyle;
    QTimer m_tooltipTimer;
};

// A button of a skinned dialog, named by its control number; Tab reaches it,
// a click does not move the focus to it.
CImageButton* makeControlButton(QWidget* parent, int controlId);

// The accessible name of a button: its own name, else its caption, else its
// tooltip.
QString accessibleNameOf(const CImageButton& button);

} // namespace tesmarin::widgets
