/*
 * Derives keyboard order from where a window's controls stand. controlsInReadingOrder collects the
 * controls Tab reaches that are not nested in another such control, groups them into rows by their
 * tops and sorts each row from the left; orderTabsByLayout chains Qt's tab order along that list.
 * nearestInDirection scores rectangles for arrow-key moves and returns an index into the caller's
 * list.
 */
#include "widgets/focusorder.h"

#include <algorithm>
#include <limits>

namespace tesmarin::widgets {

namespace {

bool takesTab(const QWidget* w)
{
    // A widget with a focus proxy hands its focus on, so it is not counted itself.
    return (w->focusPolicy() & Qt::TabFocus) && w->focusProxy() == nullptr;
}

// Inside another control that takes Tab, below the window.
bool isInsideControl(const QWidget* w, const QWidget* window)
{
    // Walks up to the window, never past it.
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (takesTab(p))
            return true;
    return false;
}

} // namespace

QRect placeInWindow(const QWidget* widget)
{
    const QWidget* window = widget->window();
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

QList<QWidget*> controlsInReadingOrder(QWidget* window)
{
    struct Placed
    {
        QWidget* widget;
        QRect place;
    };
    std::vector<Placed> controls;
    // Children of nested windows are skipped.
    for (QWidget* w : window->findChildren<QWidget*>())
        if (!w->isWindow() && w->window() == window && takesTab(w) && !isInsideControl(w, window))
            controls.push_back({w, placeInWindow(w)});
    // stable_sort keeps the creation order among controls with equal tops.
    std::stable_sort(controls.begin(), controls.end(),
                     [](const Placed& a, const Placed& b) { return a.place.top() < b.place.top(); });
    QList<QWidget*> ordered;
    for (std::size_t rowStart = 0; rowStart < controls.size();) {
        const QRect& first = controls[rowStart].place;
        std::size_t rowEnd = rowStart + 1;
        // A row takes each following control whose top lies within half the first control's
        // height: with the first at top 10 and height 20, tops up to 20 join it and a top of 21
        // starts the next row.
        while (rowEnd < controls.size() && controls[rowEnd].place.top() <= first.top() + first.height() / 2)
            ++rowEnd;
        std::stable_sort(controls.begin() + std::ptrdiff_t(rowStart),
                         controls.begin() + std::ptrdiff_t(rowEnd),
                         [](const Placed& a, const Placed& b) { return a.place.left() < b.place.left(); });
        for (std::size_t i = rowStart; i < rowEnd; ++i)
            ordered.push_back(controls[i].widget);
        rowStart = rowEnd;
    }
    return ordered;
}

void orderTabsByLayout(QWidget* window)
{
    const QList<QWidget*> ordered = controlsInReadingOrder(window);
    // Each control is tabbed after the one before it; with one control or none, the order is left
    // alone.
    for (qsizetype i = 1; i < ordered.size(); ++i)
        QWidget::setTabOrder(ordered[i - 1], ordered[i]);
}

int nearestInDirection(const QRect& from, const QList<QRect>& candidates, Direction direction)
{
    const QPoint centre = from.center();
    int best = -1;
    long long bestScore = std::numeric_limits<long long>::max();
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const QPoint c = candidates[i].center();
        const int dx = c.x() - centre.x(), dy = c.y() - centre.y();
        int along = 0, across = 0;
        switch (direction) {
        case Direction::Left:
            along = -dx, across = dy;
            break;
        case Direction::Right:
            along = dx, across = dy;
            break;
        case Direction::Up:
            along = -dy, across = dx;
            break;
        case Direction::Down:
            along = dy, across = dx;
            break;
        }
        // Candidates level with the centre or behind it are never chosen.
        if (along <= 0)
            continue;
        // Across counts double: going Right from (0,0), a centre at (10,3) scores 16 and beats one
        // at (6,6), which scores 18; on equal scores the earlier candidate wins.
        const long long score = along + 2LL * std::abs(across);
        if (score < bestScore) {
            bestScore = score;
            best = int(i);
        }
    }
    return best;
}

} // namespace tesmarin::widgets
