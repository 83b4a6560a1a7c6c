#include "Popover.h"

#include <QApplication>
#include <QKeyEvent>

Popover::Popover(QWidget* owner) : QFrame(owner, Qt::Tool | Qt::FramelessWindowHint), m_owner(owner)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    qApp->installEventFilter(this);
}

bool Popover::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        // Clicks in a dialog opened from the popover belong to it.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && !QApplication::activeModalWidget() && widget != this && !isAncestorOf(widget))
            close();
        break;
    }
    case QEvent::ApplicationDeactivate:
        if (watched == qApp && !QApplication::activeModalWidget())
            close();
        break;
    default:
        break;
    }
    return false;
}

void Popover::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape) {
        QFrame::keyPressEvent(event);
        return;
    }
    close();
    if (m_owner) {
        m_owner->window()->activateWindow();
        m_owner->setFocus(Qt::OtherFocusReason);
    }
}
