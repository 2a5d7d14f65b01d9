#pragma once

// The language choice of the main window's button menu and the tray menu:
// the three languages, each named in its own language, the current one
// checked. Choosing one is reported with chosen; the window stores it and
// tells every open window. UI thread only.

#include "presentation/languagetexts.h"

#include <QMenu>

namespace tesmarin::ui {

class LanguageMenu final : public QMenu
{
    Q_OBJECT

public:
    explicit LanguageMenu(presentation::LanguageTexts& texts, QWidget* parent = nullptr);

    // The title in the current language, the entries in their own, the
    // current language checked.
    void refresh();

signals:
    void chosen(int languageIndex);

private:
    presentation::LanguageTexts& m_texts;
};

} // namespace tesmarin::ui
