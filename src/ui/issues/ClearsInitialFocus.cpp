#include "ClearsInitialFocus.h"

#include <QComboBox>
#include <QEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

ClearsInitialFocus::ClearsInitialFocus(QWidget* window) : QObject(window), m_window(window)
{
    window->installEventFilter(this);
    if (window->isActiveWindow())
        clearIfAppAssigned();
}

bool ClearsInitialFocus::isPopupControl(const QWidget* widget)
{
    if (!widget)
        return false;
    if (qobject_cast<const QComboBox*>(widget))
        return true;
    if (const auto* tool = qobject_cast<const QToolButton*>(widget))
        return tool->menu() || tool->popupMode() == QToolButton::InstantPopup;
    if (const auto* push = qobject_cast<const QPushButton*>(widget))
        return push->menu() != nullptr;
    return false;
}

bool ClearsInitialFocus::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::WindowActivate)
        clearIfAppAssigned();
    return QObject::eventFilter(watched, event);
}

void ClearsInitialFocus::clearIfAppAssigned()
{
    if (m_settled)
        return;
    // One turn later: the platform chooses the focus of a newly active window after the activation event.
    QTimer::singleShot(0, this, [this] {
        if (m_settled || !m_window || !m_window->isActiveWindow())
            return;
        m_settled = true;
        m_window->removeEventFilter(this);
        if (QWidget* focus = m_window->focusWidget(); isPopupControl(focus))
            focus->clearFocus();
    });
}
