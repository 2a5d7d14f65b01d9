#pragma once

// The main window's buttons other than the keys: OK, Cancel, Apply, the
// profile, Default, macro, flip and report-rate buttons, the links, the
// window buttons, the lock and bank indicators, the arrows and the version
// label. Their places, looks and caption styles come from the skin; a click
// is reported with clicked. Some pictures overlap their neighbours: once one
// is drawn, its neighbours are drawn again (the post-draw links). UI thread only.

#include "presentation/inifile.h"
#include "ui/keys/keygrid.h"
#include "widgets/imagebutton.h"

#include <QHash>
#include <QObject>
#include <QPixmap>

#include <vector>

namespace tesmarin::ui {

class MainButtons final : public QObject
{
    Q_OBJECT

public:
    // The buttons become children of `window`; the grid's buttons are linked for drawing.
    MainButtons(QWidget* window, const KeyGrid& grid);

    widgets::CImageButton* button(int controlId) const { return m_buttons.value(controlId, nullptr); }

    // Places every button from the skin with its looks and caption style;
    // the link buttons take their addresses from the skin as tooltips.
    void place(const presentation::CIniFile& skin, const StatePictures& pictures, const QPixmap& arrow);
    // The web address of a link button.
    QString link(int controlId) const { return m_links.value(controlId); }
    // The flip picture, the arrows (up while on) and what the flip picture redraws.
    void setFlip(Flip flip, const presentation::CIniFile& skin);
    // The bank indicator: disabled, it shows its disabled look, over in bank B.
    void showBank(int bank);
    // The caption style of the window's captions.
    static widgets::CaptionStyle centredCaption();

signals:
    void clicked(int controlId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    widgets::CImageButton* makeButton(QWidget* window, int controlId);
    void setCaptionStyles();
    void linkForDrawing();

    const KeyGrid& m_grid;
    QHash<int, widgets::CImageButton*> m_buttons;
    StatePictures m_pictures;
    QPixmap m_arrow;
    QHash<int, QString> m_links;
    // Post-draw links: the buttons drawn again after a button.
    QHash<QObject*, std::vector<int>> m_postDraw;
};

} // namespace tesmarin::ui
