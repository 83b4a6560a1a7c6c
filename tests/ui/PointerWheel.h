#pragma once
// A wheel notch as the window system delivers it: to the deepest widget under the pointer in `window`,
// marked as coming from the system, so that the application's own rules run as in use (a box whose focus
// policy takes the wheel is focused first, an ignored turn goes on to the parents).

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>

namespace PointerWheel {

// One notch down (or up, for a positive `notches`) at `at`, in `window`'s coordinates; the widget that
// was under the pointer.
inline QWidget* turn(QWidget* window, QPoint at, int notches = -1)
{
    QWidget* under = window->childAt(at);
    if (!under)
        under = window;
    const QPoint global = window->mapToGlobal(at);
    QWheelEvent event(QPointF(under->mapFromGlobal(global)), QPointF(global), QPoint(),
                      QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(under, &event);
    return under;
}

} // namespace PointerWheel
