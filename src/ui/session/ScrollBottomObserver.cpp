#include "ScrollBottomObserver.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollBar>
#include <QTimer>

ScrollBottomObserver::ScrollBottomObserver(OnChange onChange, QWidget* parent)
    : QWidget(parent), m_onChange(std::move(onChange))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(0, 0);
    scheduleAttach();
}

void ScrollBottomObserver::setOnChange(OnChange onChange)
{
    m_onChange = std::move(onChange);
    scheduleAttach();
}

bool ScrollBottomObserver::atBottom(qreal documentHeight, qreal visibleTop, qreal visibleHeight)
{
    return documentHeight - (visibleTop + visibleHeight) < 40 || documentHeight <= visibleHeight + 1;
}

bool ScrollBottomObserver::event(QEvent* event)
{
    // Moved into another parent: the enclosing scroll area may be a new one.
    if (event->type() == QEvent::ParentChange)
        scheduleAttach();
    return QWidget::event(event);
}

void ScrollBottomObserver::scheduleAttach()
{
    // The enclosing scroll area is known only once this view sits in its tree.
    QTimer::singleShot(0, this, &ScrollBottomObserver::attach);
}

void ScrollBottomObserver::attach()
{
    if (m_scrollArea)
        return;
    QAbstractScrollArea* found = nullptr;
    for (QWidget* up = parentWidget(); up && !found; up = up->parentWidget())
        found = qobject_cast<QAbstractScrollArea*>(up);
    if (!found)
        return;
    m_scrollArea = found;
    QScrollBar* bar = found->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &ScrollBottomObserver::report);
    connect(bar, &QScrollBar::rangeChanged, this, &ScrollBottomObserver::report);
    report();
}

void ScrollBottomObserver::report()
{
    if (!m_scrollArea)
        return;
    // In the scroll bar's units the document is the range plus one page, the visible part one page long.
    const QScrollBar* bar = m_scrollArea->verticalScrollBar();
    const qreal page = m_scrollArea->viewport()->height();
    const qreal document = bar->maximum() - bar->minimum() + page;
    const bool value = atBottom(document, bar->value() - bar->minimum(), page);
    if (m_lastReported == value)
        return;
    m_lastReported = value;
    if (m_onChange)
        m_onChange(value);
}
