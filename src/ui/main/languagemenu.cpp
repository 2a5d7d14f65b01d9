/*
 * Builds a menu with one checkable, mutually exclusive action per language, each holding its index
 * as data. refresh rewrites the title and entries from the shared LanguageTexts each time the menu
 * opens, and a triggered action is reported through chosen.
 */
#include "ui/main/languagemenu.h"

#include "presentation/basedialog.h"

#include <QActionGroup>

namespace tesmarin::ui {

namespace {
constexpr int kLanguageCount = 3;
}

LanguageMenu::LanguageMenu(presentation::LanguageTexts& texts, QWidget* parent)
    : QMenu(parent), m_texts(texts)
{
    setObjectName(QStringLiteral("LanguageMenu"));
    auto* group = new QActionGroup(this);
    for (int i = 0; i < kLanguageCount; ++i) {
        QAction* a = addAction(QString());
        a->setCheckable(true);
        a->setData(i);
        group->addAction(a);
    }
    // Refreshing on every opening keeps the check mark and title right after the language was
    // changed elsewhere.
    connect(this, &QMenu::aboutToShow, this, &LanguageMenu::refresh);
    connect(group, &QActionGroup::triggered, this, [this](QAction* a) { emit chosen(a->data().toInt()); });
    refresh();
}

void LanguageMenu::refresh()
{
    const auto text = [this](const char* key, int index) {
        return presentation::fromUtf8(m_texts.text(presentation::TextSection::Text, key, index));
    };
    const int current = m_texts.currentIndex();
    setTitle(text("EXTRA_LANGUAGE_MENU", current));
    const QList<QAction*> entries = actions();
    // The size check keeps the loop in range if fewer actions than languages exist.
    for (int i = 0; i < kLanguageCount && i < entries.size(); ++i) {
        entries[i]->setText(text("EXTRA_LANGUAGE_NAME", i));
        entries[i]->setChecked(i == current);
    }
}

} // namespace tesmarin::ui
