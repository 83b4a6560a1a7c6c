/*
 * Shows a frame beside a control, either as a tool window or as a child of the control's window;
 * the choice is made at construction and kept in m_inside. An event filter on the whole
 * application closes it on a press elsewhere or when the application is deactivated, and
 * keyPressEvent() closes it on Escape. Closing also deletes it, so it has to live on the heap, and
 * closeEvent() deals with the focus before it goes.
 */
#include "Popover.h"

#include "WindowKeys.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

bool insideWindow()
{
    const std::function<bool()>& inside = Popover::drawnInsideWindow();
    return inside && inside();
}

} // namespace

// Drawn inside, it is a child of the whole window and not of the control, whose edges would clip
// it.
Popover::Popover(QWidget* owner)
    : QFrame(insideWindow() ? owner->window() : owner,
             insideWindow() ? Qt::Widget : Qt::Tool | Qt::FramelessWindowHint),
      m_owner(owner), m_inside(insideWindow())
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    // Over the window's content, not see-through.
    setAutoFillBackground(m_inside);
    qApp->installEventFilter(this);
}

std::function<bool()>& Popover::drawnInsideWindow()
{
    static std::function<bool()> inside = [] {
        return QGuiApplication::platformName().startsWith(u"wayland"_s);
    };
    return inside;
}

void Popover::showBelow(QWidget* anchor, int gap, QRect part)
{
    adjustSize();
    if (!part.isValid())
        part = anchor->rect();
    // QRect::bottom() is the last row inside the rectangle, hence the 1: a part 30 high from 0
    // ends at 29, and with a gap of 4 the popover starts at 34.
    const QPoint below(part.left(), part.bottom() + 1 + gap);
    if (!m_inside) {
        move(anchor->mapToGlobal(below));
        show();
        return;
    }
    const QWidget* window = parentWidget();
    // Shrunk to the window first, so that the upper bounds below do not fall under 0, which
    // std::clamp does not allow.
    resize(std::min(width(), window->width()), std::min(height(), window->height()));
    const QPoint at = anchor->mapTo(window, below);
    move(std::clamp(at.x(), 0, window->width() - width()),
         std::clamp(at.y(), 0, window->height() - height()));
    show();
    raise();
}

bool Popover::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        // Clicks in a dialog opened from the popover belong to it.
        auto* widget = qobject_cast<QWidget*>(watched);
        // A press closes the popover but is not swallowed, so it still reaches what was clicked.
        if (widget && !QApplication::activeModalWidget() && widget != this && !isAncestorOf(widget))
            close();
        break;
    }
    case QEvent::ShortcutOverride: {
        // Drawn inside a window, Escape is the popover's before any shortcut of that window.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (m_inside && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && widget &&
            (widget == this || isAncestorOf(widget))) {
            // Once the override is accepted, Qt sends Escape on as an ordinary key press instead
            // of running a shortcut.
            event->accept();
            return true;
        }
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
    // Return on a button in it presses the button, as Space does: a popover is no dialog with defaults.
    if (WindowKeys::pressFocusedButton(*this, event))
        return;
    if (event->key() != Qt::Key_Escape) {
        QFrame::keyPressEvent(event);
        return;
    }
    close();
}

void Popover::closeEvent(QCloseEvent* event)
{
    QFrame::closeEvent(event);
    QWidget* focus = QApplication::focusWidget();
    // Focus that has already gone elsewhere, as after a click on another field, is left there.
    if (!m_owner || !focus || (focus != this && !isAncestorOf(focus)))
        return;
    m_owner->window()->activateWindow();
    m_owner->setFocus(Qt::OtherFocusReason);
}

bool Popover::focusNextPrevChild(bool next)
{
    // Drawn inside a window, Tab would walk on into the window behind it.
    if (!m_inside)
        return QFrame::focusNextPrevChild(next);
    QWidget* focus = QApplication::focusWidget();
    QList<QWidget*> stops;
    for (QWidget* child : findChildren<QWidget*>())
        if (child->isVisibleTo(this) && child->isEnabled() && (child->focusPolicy() & Qt::TabFocus))
            stops.append(child);
    if (stops.isEmpty())
        return false;
    // In the order Tab takes through the window.
    QList<QWidget*> ordered;
    // The focus chain is a ring through the whole window: from one stop, everything that is not a
    // stop is skipped until all are collected.
    for (QWidget* at = stops.first(); ordered.size() < stops.size();) {
        ordered.append(at);
        do
            at = at->nextInFocusChain();
        while (!stops.contains(at));
    }
    const qsizetype here = ordered.indexOf(focus);
    const qsizetype count = ordered.size();
    // Adding count - 1 steps back without going negative: of 3 stops, back from 0 gives 2. Focus
    // on no stop goes to the first.
    const qsizetype to = here < 0 ? 0 : (here + (next ? 1 : count - 1)) % count;
    ordered.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}
