/*
 * Watches one widget's resize events and hands its height to the sink once it has moved more than
 * 0.5 from the last accepted value.
 */
#include "MeasuredHeight.h"

#include <QEvent>
#include <QWidget>
#include <cmath>

MeasuredHeight::MeasuredHeight(QWidget* view, qreal initial, Sink sink)
    : QObject(view), m_value(initial), m_sink(std::move(sink))
{
    view->installEventFilter(this);
}

bool MeasuredHeight::apply(qreal& bound, qreal measured)
{
    // A skipped change leaves the bound alone, so small steps add up: from 20, 20.4 is dropped but
    // 20.6 is taken.
    if (std::abs(measured - bound) <= 0.5)
        return false;
    bound = measured;
    return true;
}

bool MeasuredHeight::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        const auto* view = static_cast<QWidget*>(watched);
        if (apply(m_value, view->height()) && m_sink)
            m_sink(m_value);
    }
    return QObject::eventFilter(watched, event);
}
