#pragma once

// A window as a person without a mouse meets it: the accessibility tree a
// screen reader walks, and the controls Tab reaches.

#include <QAccessible>
#include <QApplication>
#include <QSet>
#include <QTest>
#include <QWidget>

#include <string>
#include <vector>

namespace tesmarin::test {

// "role 'name' (ObjectName)" of an accessible element, for failure messages.
inline std::string describe(QAccessibleInterface* a)
{
    const QObject* o = a->object();
    return std::to_string(int(a->role())) + " '" + a->text(QAccessible::Name).toStdString() + "' (" +
           (o ? o->objectName().toStdString() + " " + o->metaObject()->className() : std::string()) + ")";
}

// All of them, one a line.
inline std::string listed(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& l : lines)
        all += l + "\n";
    return all;
}

// What a screen reader says an element is called: a table cell, empty or a
// check box alone, is known by its column's header.
inline QString nameOf(QAccessibleInterface* a)
{
    QString name = a->text(QAccessible::Name);
    if (QAccessibleTableCellInterface* cell = a->tableCellInterface(); cell && name.trimmed().isEmpty())
        for (QAccessibleInterface* header : cell->columnHeaderCells())
            name += header->text(QAccessible::Name);
    return name;
}

// The shown controls a person can act on (they take the focus or offer an
// action) whose accessible name is empty.
inline std::vector<std::string> unnamedControls(QWidget* window)
{
    std::vector<std::string> unnamed;
    std::vector<QAccessibleInterface*> pending{QAccessible::queryAccessibleInterface(window)};
    while (!pending.empty()) {
        QAccessibleInterface* a = pending.back();
        pending.pop_back();
        if (!a || !a->isValid())
            continue;
        const QAccessible::State s = a->state();
        if (s.invisible || s.offscreen)
            continue;
        const QAccessibleActionInterface* actions = a->actionInterface();
        const bool actsOn = s.focusable || (actions && !actions->actionNames().isEmpty());
        const bool isWindow = a->object() == window;
        if (!isWindow && actsOn && !s.disabled && nameOf(a).trimmed().isEmpty())
            unnamed.push_back(describe(a));
        for (int i = 0; i < a->childCount(); ++i)
            pending.push_back(a->child(i));
    }
    return unnamed;
}

inline bool takesTabHere(const QWidget* w, const QWidget* window)
{
    if (!(w->focusPolicy() & Qt::TabFocus) || w->focusProxy() || !w->isVisibleTo(window) || !w->isEnabled())
        return false;
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (p->focusPolicy() & Qt::TabFocus)
            return false; // a part of a control: its owner takes the focus
    return true;
}

// The shown, enabled controls of a window that Tab should reach.
inline QSet<QWidget*> tabStops(QWidget* window)
{
    QSet<QWidget*> stops;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (!w->isWindow() && w->window() == window && takesTabHere(w, window))
            stops.insert(w);
    return stops;
}

// The focus as Tab moves it through a shown, active window: every widget it
// visits until it comes back to the first (or after `limit` presses).
inline QList<QWidget*> tabCycle(QWidget* window, int limit = 400)
{
    QList<QWidget*> visited;
    QWidget* first = QApplication::focusWidget();
    if (first)
        visited.push_back(first);
    for (int i = 0; i < limit; ++i) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : window, Qt::Key_Tab);
        focus = QApplication::focusWidget();
        if (!focus || focus == first || visited.contains(focus))
            break;
        visited.push_back(focus);
    }
    return visited;
}

} // namespace tesmarin::test
