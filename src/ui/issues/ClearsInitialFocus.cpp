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
        clearIfAppAssigned(true);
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
    // The activation event comes before the platform gives the window its focus: a window without a
    // focused control of its own now gets the first of its focus chain.
    if (watched == m_window && event->type() == QEvent::WindowActivate)
        clearIfAppAssigned(!m_settled || m_window->focusWidget() == nullptr);
    return QObject::eventFilter(watched, event);
}

void ClearsInitialFocus::clearIfAppAssigned(bool pickedByPlatform)
{
    const int activation = ++m_activation;
    // One turn later: the platform chooses the focus of a newly active window after the activation event.
    QTimer::singleShot(0, this, [this, activation, pickedByPlatform] {
        if (activation != m_activation || !m_window || !m_window->isActiveWindow())
            return;
        m_settled = true;
        if (QWidget* focus = m_window->focusWidget(); pickedByPlatform && isPopupControl(focus))
            focus->clearFocus();
    });
}
