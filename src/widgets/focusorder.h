#pragma once

// Keyboard order of a skinned window: its controls stand where the skin puts
// them, not in the order they were made, so Tab follows their places (reading
// order: rows from the top, each from the left) and the arrow keys go to the
// nearest control in their direction.

#include <QList>
#include <QRect>
#include <QWidget>

namespace tesmarin::widgets {

// The controls of a window that Tab reaches, in reading order: rows of
// controls whose tops lie within half the row's first control's height of
// it, each row from the left. A control inside another one that takes the
// focus (a combo box's line edit) is left to its owner.
QList<QWidget*> controlsInReadingOrder(QWidget* window);
// Makes Tab follow the reading order.
void orderTabsByLayout(QWidget* window);

enum class Direction
{
    Left,
    Right,
    Up,
    Down
};

// The place of a widget in its window's coordinates.
QRect placeInWindow(const QWidget* widget);
// Of the rectangles, the nearest to `from` in that direction (its centre past
// from's centre, the distance across weighing double); -1 when none lies there.
int nearestInDirection(const QRect& from, const QList<QRect>& candidates, Direction direction);

} // namespace tesmarin::widgets
