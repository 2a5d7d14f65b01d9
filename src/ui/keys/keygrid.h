#pragma once

// The keyboard on a window: the 104 key buttons, the G keys G1-G9, the D keys
// D1-D6 and Fn, with their looks, their marks (a key that assigns something
// in the active profile shows marked), the flip setting that swaps F1-F4 for
// the D keys, and the G-key bank whose records the G keys show. A click on
// any of them is reported with keyClicked; the grid is the bank's one owner.
// UI thread only.

#include "keys/keyrecords.h"
#include "model/keybuttons.h"
#include "presentation/inifile.h"
#include "widgets/imagebutton.h"

#include <QHash>
#include <QObject>
#include <QPixmap>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace tesmarin::ui {

// The four state pictures every skinned window draws its buttons from.
struct StatePictures
{
    QPixmap normal, over, down, disable;
    // The normal picture darkened: how a key that takes no clicks shows.
    QPixmap dimmed;

    // Makes `dimmed` from `normal`.
    void dimNormal();

    // A key: marked shows the disable picture, disabled the dimmed normal one.
    widgets::ButtonLooks keyLooks() const
    {
        return {normal, over, down, dimmed.isNull() ? normal : dimmed, disable};
    }
    // The key whose assignment is being edited.
    widgets::ButtonLooks editedLooks() const { return {over, over, down, normal, over}; }
};

// Which keys F1-F4 stand for: the F keys, or (flipped) the D keys D1-D6.
enum class Flip
{
    FunctionKeys = 0,
    DKeys = 1,
};

class KeyGrid final : public QObject
{
    Q_OBJECT

public:
    // The buttons become children of `window`.
    explicit KeyGrid(QWidget* window);

    // The button of that control; null when it is not one of the grid's.
    widgets::CImageButton* button(int controlId) const { return m_buttons.value(controlId, nullptr); }
    const std::vector<int>& gControls() const { return m_gControls; }

    // Places every button from the skin with the looks of a key.
    void place(const presentation::CIniFile& skin, const StatePictures& pictures);
    void setCaptionStyle(const widgets::CaptionStyle& style);
    // Flipped: D1-D6 take clicks and F1-F4 not; else the other way round
    // (F keys the skin leaves out stay disabled).
    void setFlip(Flip flip, const presentation::CIniFile& skin);

    // The G-key bank (0 A, 1 B): which records the G keys stand for.
    int bank() const { return m_bank; }
    void setBank(int bank);
    // The record of the profile area that a button edits, in the current bank;
    // none for the D keys and Fn.
    std::optional<int> recordOf(int controlId) const { return keys::recordOfControl(controlId, m_bank); }
    // Every record the grid shows: the G keys of the current bank, then the keys.
    std::vector<int> records() const { return keys::recordsShown(m_bank); }
    // A button's assigned mark and its tooltip (the summary of what it does).
    void showSummary(int controlId, bool marked, const QString& summary);
    // The looks of the key being edited, and back.
    void showEdited(int controlId);
    void showPlain(int controlId);

    // A click on one of the grid's buttons, by the pointer or as a command:
    // the click filter may take it (the lighting panel takes the keys while
    // it is open); else it is reported with keyClicked.
    void click(int controlId);
    void setClickFilter(std::function<bool(int controlId)> filter) { m_clickFilter = std::move(filter); }

signals:
    void keyClicked(int controlId);
    // The bank changed (the keyboard's bank key).
    void bankChanged(int bank);

private:
    // D1-D6 across `row` (where F1-F4 are), drawn as blank keycaps.
    void placeDKeys(const QRect& row);
    // Its cap carries no legend: the D keys are drawn from it.
    const widgets::CImageButton* spaceBar() const;
    widgets::CImageButton* makeButton(QWidget* window, int controlId);

    QHash<int, widgets::CImageButton*> m_buttons;
    std::vector<int> m_gControls;
    StatePictures m_pictures;
    int m_bank = 0;
    std::function<bool(int)> m_clickFilter;
};

} // namespace tesmarin::ui
