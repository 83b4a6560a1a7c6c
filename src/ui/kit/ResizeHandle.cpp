#include "ResizeHandle.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

ResizeHandle::ResizeHandle(Axis axis, std::function<double()> size, std::function<void(double)> setSize,
                           double low, double high, QWidget* parent)
    : QWidget(parent), m_axis(axis), m_size(std::move(size)), m_setSize(std::move(setSize)), m_low(low),
      m_high(high)
{
    if (m_axis == Axis::height) {
        setFixedHeight(8);
        setCursor(Qt::SizeVerCursor);
    } else {
        setFixedWidth(8);
        setCursor(Qt::SizeHorCursor);
    }
}

double ResizeHandle::sizeFor(double start, double delta) const
{
    const bool shrinksWithTravel = m_axis == Axis::height || m_axis == Axis::trailingWidth;
    return std::clamp(shrinksWithTravel ? start - delta : start + delta, m_low, m_high);
}

double ResizeHandle::along(const QMouseEvent* event) const
{
    return m_axis == Axis::height ? event->globalPosition().y() : event->globalPosition().x();
}

void ResizeHandle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    if (m_axis == Axis::height)
        painter.drawLine(0, height() / 2, width(), height() / 2);
    else
        painter.drawLine(width() / 2, 0, width() / 2, height());
}

void ResizeHandle::mousePressEvent(QMouseEvent* event)
{
    m_dragStart = m_size();
    m_pressAt = along(event);
}

void ResizeHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragStart)
        m_setSize(sizeFor(*m_dragStart, along(event) - m_pressAt));
}

void ResizeHandle::mouseReleaseEvent(QMouseEvent*)
{
    m_dragStart.reset();
}
