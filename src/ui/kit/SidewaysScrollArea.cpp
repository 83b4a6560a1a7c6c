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
}

void SidewaysScrollArea::wheelEvent(QWheelEvent* event)
{
    // The horizontal bar reads the vertical turn as its own.
    QApplication::sendEvent(horizontalScrollBar(), event);
    // Taken here even when the strip cannot move, so the turn never scrolls what holds the strip.
    event->accept();
}
