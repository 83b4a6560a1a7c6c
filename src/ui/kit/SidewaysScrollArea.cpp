#include "SidewaysScrollArea.h"

#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>

SidewaysScrollArea::SidewaysScrollArea(QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    // The strip moves by the wheel and follows the focused child; it is no Tab stop of its own.
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    // Qt scrolls to a child only when the focus moves within the area; one reached by Tab from outside
    // it, or given the focus by the program, would stay out of view.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && widget() && widget()->isAncestorOf(now))
            ensureWidgetVisible(now, 8, 0);
    });
}

SidewaysScrollArea::~SidewaysScrollArea()
{
    // The focus moves while the base classes take the strip down: nothing of it may follow then.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void SidewaysScrollArea::wheelEvent(QWheelEvent* event)
{
    // The horizontal bar reads the vertical turn as its own.
    QApplication::sendEvent(horizontalScrollBar(), event);
    // Taken here even when the strip cannot move, so the turn never scrolls what holds the strip.
    event->accept();
}
