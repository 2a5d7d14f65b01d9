/*
 * Builds and drives the window's keyboard buttons: one per key control, the G keys, hidden
 * disabled D1-D6, and Fn. Every button's click goes through click(), where the click filter may
 * swallow it before keyClicked. place() keeps the state pictures and positions buttons from skin
 * entries named per key. setFlip swaps F1-F4 for the D keys, whose faces are cut from the space
 * bar's blank cap and stretched across the F keys' row. The bank is kept to 0 or 1, and per-button
 * looks mark edited or assigned keys.
 */
#include "ui/keys/keygrid.h"

#include "ui/common/controlids.h"
#include "widgets/skinplacement.h"

#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace tesmarin::ui {

using namespace control;
using widgets::CImageButton;

namespace {

// G6-G9 show but take no clicks.
constexpr int kFirstGKeyWithoutClicks = 5;

// The skin entry name comes from the key's row value in three upper-case hex digits, e.g. a row of
// 0x39 gives KEY_039.
std::string keySkinKey(model::KeyId key)
{
    char name[16];
    std::snprintf(name, sizeof name, "KEY_%03X", unsigned(model::rowOf(key)));
    return name;
}

// The key id that spaceBar() searches the key buttons for.
constexpr model::KeyId kSpaceKey = 0x039;

// A keycap of `size` drawn as the blank cap at `blank` in `picture` is: its
// ends kept, its middle stretched, so the corners stay round.
QPixmap capPicture(const QPixmap& picture, const QRect& blank, QSize size)
{
    QPixmap cap(size);
    cap.fill(Qt::transparent);
    // With no picture, or widths too small for three pieces, the cap is left fully transparent.
    if (picture.isNull() || blank.width() < 3 || size.width() < 3)
        return cap;
    // Each end piece is at most 8 pixels and a third of both widths: a 60-wide blank and a 40-wide
    // cap give min(8, 20, 13) = 8, so the cap's 8+24+8 are drawn from the blank's 8+44+8, with
    // heights stretched to the cap's.
    const int end = std::min({8, blank.width() / 3, size.width() / 3});
    QPainter painter(&cap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int h = size.height();
    painter.drawPixmap(QRect(0, 0, end, h), picture, QRect(blank.x(), blank.y(), end, blank.height()));
    painter.drawPixmap(QRect(end, 0, size.width() - 2 * end, h), picture,
                       QRect(blank.x() + end, blank.y(), blank.width() - 2 * end, blank.height()));
    painter.drawPixmap(QRect(size.width() - end, 0, end, h), picture,
                       QRect(blank.right() + 1 - end, blank.y(), end, blank.height()));
    return cap;
}

} // namespace

KeyGrid::KeyGrid(QWidget* window) : QObject(window)
{
    // A control id already made is skipped, so a control listed twice gets one button.
    for (const model::KeyButton& key : model::keyButtons())
        if (!m_buttons.contains(key.controlId))
            makeButton(window, key.controlId);
    // Kept in order: index g stands for G(g+1), which place() and the disabling loop below rely
    // on.
    for (model::ControlId id : model::gKeyControls()) {
        m_gControls.push_back(id);
        makeButton(window, id);
    }
    // D1-D6 have no place in the skin and assign nothing: hidden until the
    // flip shows them where F1-F4 are.
    for (int i = 0; i < kDCount; ++i) {
        CImageButton* d = makeButton(window, kD1 + i);
        d->setEnabled(false);
        d->hide();
    }
    makeButton(window, kFn);
    // Indices 5 and up are G6-G9; they stay visible but disabled.
    for (std::size_t g = kFirstGKeyWithoutClicks; g < m_gControls.size(); ++g)
        button(m_gControls[g])->setEnabled(false);
}

CImageButton* KeyGrid::makeButton(QWidget* window, int controlId)
{
    CImageButton* b = widgets::makeControlButton(window, controlId);
    m_buttons.insert(controlId, b);
    // Pointer clicks take the same path as command clicks, so the click filter sees both.
    connect(b, &QAbstractButton::clicked, this, [this, controlId] { click(controlId); });
    return b;
}

void KeyGrid::place(const presentation::CIniFile& skin, const StatePictures& pictures)
{
    // Kept for placeDKeys and showSummary, which draw from them later.
    m_pictures = pictures;
    const widgets::ButtonLooks looks = pictures.keyLooks();
    for (std::size_t g = 0; g < m_gControls.size(); ++g) {
        char key[16];
        // G keys are looked up as FUNC_G1, FUNC_G2 and so on, by position in m_gControls.
        std::snprintf(key, sizeof key, "FUNC_G%d", int(g + 1));
        widgets::placeWithFaces(button(m_gControls[g]), skin, key, looks);
    }
    for (const model::KeyButton& k : model::keyButtons())
        widgets::placeWithFaces(button(k.controlId), skin, keySkinKey(k.keyId), looks);
    widgets::placeWithFaces(button(kFn), skin, "KEY_FN", looks);
}

void KeyGrid::setCaptionStyle(const widgets::CaptionStyle& style)
{
    for (CImageButton* b : std::as_const(m_buttons))
        b->setCaptionStyle(style);
}

void KeyGrid::setFlip(Flip flip, const presentation::CIniFile& skin)
{
    QRect fKeys;
    // The union of F1-F4's geometry is taken whatever the flip, since it is the row the D keys
    // fill.
    for (int i = 0; i < 4; ++i) {
        const auto k = model::keyButtonOfControl(kF1 + i);
        // An F key with no key button, or one the skin disables, stays disabled even when the F
        // keys show.
        const bool inSkin = k && !presentation::skinRect(skin, keySkinKey(k->keyId)).disablesButton();
        button(kF1 + i)->setEnabled(flip == Flip::FunctionKeys && inSkin);
        button(kF1 + i)->setVisible(flip == Flip::FunctionKeys);
        fKeys |= button(kF1 + i)->geometry();
    }
    // The D keys take the F keys' place, six caps across their row.
    if (flip == Flip::DKeys)
        placeDKeys(fKeys);
    for (int i = 0; i < kDCount; ++i) {
        button(kD1 + i)->setEnabled(flip == Flip::DKeys);
        button(kD1 + i)->setVisible(flip == Flip::DKeys);
    }
}

void StatePictures::dimNormal()
{
    // The normal picture under a dark veil: keys without clicks recede.
    dimmed = normal;
    // A null normal picture leaves dimmed null, so keyLooks falls back to the normal picture.
    if (dimmed.isNull())
        return;
    QPainter painter(&dimmed);
    // Alpha 150 of 255 over the whole picture.
    painter.fillRect(dimmed.rect(), QColor(8, 9, 11, 150));
}

const CImageButton* KeyGrid::spaceBar() const
{
    for (const model::KeyButton& k : model::keyButtons())
        if (k.keyId == kSpaceKey)
            return button(k.controlId);
    return nullptr;
}

void KeyGrid::placeDKeys(const QRect& row)
{
    const CImageButton* f1 = button(kF1);
    const CImageButton* f2 = button(kF1 + 1);
    const CImageButton* space = spaceBar();
    if (!f1 || !f2 || !space || row.isEmpty())
        return;
    // Six cells cover the whole row, so nothing of the F keys drawn on the
    // background shows between them: each is a cap on the panel's colour.
    const int gap = std::max(0, f2->x() - (f1->x() + f1->width()));
    // For example, a 302-wide row gives 50-pixel cells, and with a 4-pixel gap between F1 and F2
    // each cap is 46 wide, centred in its cell.
    const int cell = row.width() / kDCount;
    const QSize capSize(std::max(1, cell - gap), row.height());
    const QRect blank(space->origin() - QPoint(1, 1), space->size());
    // The panel shows between F4 and F5.
    const QRect panelPixel(row.right() + gap / 2 + 1, row.center().y(), 1, 1);
    const QColor panel = m_pictures.normal.isNull()
                             ? QColor(Qt::transparent)
                             : m_pictures.normal.copy(panelPixel).toImage().pixelColor(0, 0);
    const auto look = [&](const QPixmap& picture, int width) {
        QPixmap face(width, row.height());
        face.fill(panel);
        QPainter painter(&face);
        painter.drawPixmap((width - capSize.width()) / 2, 0, capPicture(picture, blank, capSize));
        return face;
    };
    for (int i = 0; i < kDCount; ++i) {
        const int x = row.x() + i * cell;
        // The last cell takes the remainder: row x 100 and width 302 put D6 at x 350 with width
        // 401 + 1 - 350 = 52.
        const int width = i + 1 < kDCount ? cell : row.right() + 1 - x;
        CImageButton* d = button(kD1 + i);
        d->setGeometry(x, row.y(), width, row.height());
        // All five state faces are drawn fresh for this cell's width.
        d->setLooks({look(m_pictures.normal, width), look(m_pictures.over, width),
                     look(m_pictures.down, width), look(m_pictures.dimmed, width),
                     look(m_pictures.disable, width)},
                    QPoint(1, 1));
    }
}

void KeyGrid::click(int controlId)
{
    // Controls the grid does not own are ignored, and a filter returning true swallows the click.
    if (!button(controlId) || (m_clickFilter && m_clickFilter(controlId)))
        return;
    emit keyClicked(controlId);
}

void KeyGrid::setBank(int bank)
{
    // Only bit 0 is kept (2 becomes 0, 3 becomes 1), and bankChanged fires only when the stored
    // bank actually changes.
    if (std::exchange(m_bank, bank & 1) != (bank & 1))
        emit bankChanged(m_bank);
}

void KeyGrid::showSummary(int controlId, bool marked, const QString& summary)
{
    CImageButton* b = button(controlId);
    if (!b)
        return;
    // Resetting to the key looks also undoes showEdited's looks.
    b->setLooks(m_pictures.keyLooks());
    b->setSelected(marked);
    b->setToolTip(summary);
}

void KeyGrid::showEdited(int controlId)
{
    if (CImageButton* b = button(controlId))
        b->setLooks(m_pictures.editedLooks());
}

void KeyGrid::showPlain(int controlId)
{
    if (CImageButton* b = button(controlId))
        b->setLooks(m_pictures.keyLooks());
}

} // namespace tesmarin::ui
