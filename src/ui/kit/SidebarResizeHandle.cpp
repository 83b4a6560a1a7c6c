#include "SidebarResizeHandle.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

SidebarResizeHandle::SidebarResizeHandle(std::function<double()> width, std::function<void(double)> setWidth,
                                         double low, double high, QWidget* parent)
    : QWidget(parent), m_width(std::move(width)), m_setWidth(std::move(setWidth)), m_low(low), m_high(high)
{
    setFixedWidth(8);
    setCursor(Qt::SizeHorCursor);
}

double SidebarResizeHandle::widthFor(double start, double dx) const
{
    return std::clamp(start + dx, m_low, m_high);
}

void SidebarResizeHandle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    const int x = width() / 2;
    painter.drawLine(x, 0, x, height());
}

void SidebarResizeHandle::mousePressEvent(QMouseEvent* event)
{
    m_dragStart = m_width();
    m_pressX = event->globalPosition().x();
}

void SidebarResizeHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragStart)
        m_setWidth(widthFor(*m_dragStart, event->globalPosition().x() - m_pressX));
}

void SidebarResizeHandle::mouseReleaseEvent(QMouseEvent*)
{
    m_dragStart.reset();
}
