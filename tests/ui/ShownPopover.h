#pragma once
// What a popover shows: a popover is a window of its own, so its contents are found among the visible
// top-level windows rather than below the widget it points at.

#include <QApplication>
#include <QWidget>

// The `T` a shown popover holds as its own (not one in a window nested inside it), or null.
template <class T> T* inShownPopover()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible())
            if (auto* found = top->findChild<T*>(); found && found->window() == top)
                return found;
    return nullptr;
}
