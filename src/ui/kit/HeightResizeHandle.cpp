/*
 * Draws a thin divider and turns a vertical drag on it into a new height, read through one
 * callback at the press and handed to the other on each move.
 */
#include "HeightResizeHandle.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

HeightResizeHandle::HeightResizeHandle(std::function<double()> height, std::function<void(double)> setHeight,
                                       double low, double high, QWidget* parent)
    : QWidget(parent), m_height(std::move(height)), m_setHeight(std::move(setHeight)), m_low(low),
      m_high(high)
{
    setFixedHeight(8);
    setCursor(Qt::SizeVerCursor);
}

double HeightResizeHandle::heightFor(double start, double dy) const
{
    // Dragging down shrinks: from 200, a dy of 30 gives 170, then held within the range.
    // std::clamp needs m_low not above m_high.
    return std::clamp(start - dy, m_low, m_high);
}

void HeightResizeHandle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    const int y = height() / 2;
    painter.drawLine(0, y, width(), y);
}

void HeightResizeHandle::mousePressEvent(QMouseEvent* event)
{
    m_dragStart = m_height();
    // Screen coordinates, because the handle itself may move as the height changes.
    m_pressY = event->globalPosition().y();
}

void HeightResizeHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragStart)
        m_setHeight(heightFor(*m_dragStart, event->globalPosition().y() - m_pressY));
}

void HeightResizeHandle::mouseReleaseEvent(QMouseEvent*)
{
    m_dragStart.reset();
}
