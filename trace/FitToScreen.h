// Keeps a window within the free part of the screen it opens on, at any scale.
#pragma once

#include <QRect>
#include <QScreen>
#include <QWidget>

// Laid out for 96 dots per inch, a window outgrows a small or scaled screen (675 pixels at a
// scale of 2 are 1350): it keeps its size where that fits, and otherwise takes the screen's free
// area, frame included, so that its close button stays in reach.
inline void fitToScreen(QWidget* window)
{
    const QScreen* shown = window->screen();
    if (!shown)
        return;
    const QRect area = shown->availableGeometry();
    const QSize frame = window->frameGeometry().size() - window->size();
    const QSize room = area.size() - frame;
    const QSize fitted = window->size().boundedTo(room);
    if (fitted != window->size())
        window->resize(fitted);
    QRect placed = window->frameGeometry();
    placed.moveLeft(qBound(area.left(), placed.left(), area.right() - placed.width() + 1));
    placed.moveTop(qBound(area.top(), placed.top(), area.bottom() - placed.height() + 1));
    if (placed.topLeft() != window->frameGeometry().topLeft())
        window->move(placed.topLeft());
}
