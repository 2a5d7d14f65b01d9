/*
 * Builds one dark QPalette from the look colours and installs it, with the Fusion style, for the
 * whole application and its tooltips.
 */
#include "widgets/darklook.h"

#include <QApplication>
#include <QStyleFactory>
#include <QToolTip>

namespace tesmarin::widgets {

QPalette darkPalette()
{
    const QColor window(look::kWindow), card(look::kCard), plate(look::kPlate), header(look::kHeader);
    const QColor text(look::kText), disabled(look::kDisabledText), accent(look::kAccent);
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, plate);
    p.setColor(QPalette::AlternateBase, card);
    p.setColor(QPalette::ToolTipBase, header);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabled);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, card);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    // Bevel shades come from the card colour: lighter(160) and lighter(130) raise its brightness
    // by 60% and 30%, and darker(130) divides it by 1.3.
    p.setColor(QPalette::Light, card.lighter(160));
    p.setColor(QPalette::Midlight, card.lighter(130));
    p.setColor(QPalette::Mid, card.darker(130));
    p.setColor(QPalette::Dark, plate);
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, accent);
    // Selected text takes the darkest surface colour to stand against the accent highlight.
    p.setColor(QPalette::HighlightedText, plate);
    p.setColor(QPalette::Link, accent);
    p.setColor(QPalette::LinkVisited, accent.darker(130));
    // Only the disabled group changes for these roles; active and inactive keep the normal text.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    p.setColor(QPalette::Disabled, QPalette::Highlight, card.lighter(140));
    return p;
}

void applyDarkLook(QApplication& application)
{
    // The platform's own style may take its colours from the desktop theme
    // and ignore the palette; Fusion draws with it everywhere.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    const QPalette palette = darkPalette();
    application.setPalette(palette);
    // Tooltips keep a palette of their own, so it is set separately.
    QToolTip::setPalette(palette);
}

} // namespace tesmarin::widgets
