#include "MenuToolButton.h"

#include <QCursor>
#include <QEvent>
#include <QHoverEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <cmath>

namespace {

constexpr int kHeaderTopMargin = 5;

} // namespace

void MenuToolButton::fitSectionHeaders(QMenu* menu)
{
    // A header drawn as the first row would sit on the menu's frame: give it the room items have. A refill
    // that no longer starts with one takes the room back.
    const QList<QAction*> actions = menu->actions();
    const bool headerFirst =
        !actions.isEmpty() && actions.first()->isSeparator() && !actions.first()->text().isEmpty();
    menu->setContentsMargins(0, headerFirst ? kHeaderTopMargin : 0, 0, 0);
    const QFontMetricsF metrics(menu->font());
    qreal widest = 0;
    for (const QAction* action : menu->actions())
        if (action->isSeparator() && action->isVisible() && !action->text().isEmpty())
            widest = std::max(widest, metrics.horizontalAdvance(action->text()));
    if (widest <= 0) {
        menu->setMinimumWidth(0);
        return;
    }
    QStyle* style = menu->style();
    // The header's own text margin on either side (the styles use a few pixels), then the menu's frame.
    const int textMargin = 2 * menu->fontMetrics().averageCharWidth();
    const int frame = 2 * (style->pixelMetric(QStyle::PM_MenuHMargin, nullptr, menu) +
                           style->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, menu));
    menu->setMinimumWidth(int(std::ceil(widest)) + 2 * textMargin + frame);
}

void MenuToolButton::initStyleOption(QStyleOptionToolButton* option) const
{
    QToolButton::initStyleOption(option);
    option->features &= ~QStyleOptionToolButton::HasMenu;
}

bool MenuToolButton::event(QEvent* event)
{
    const QEvent::Type type = event->type();
    const bool opens = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
                       type == QEvent::KeyPress || type == QEvent::KeyRelease;
    if (opens && menu())
        menu()->installEventFilter(this);
    const bool handled = QToolButton::event(event);
    // The menu opens and closes within the press (or the key) that opened it.
    if (opens)
        leaveIfPointerGone();
    return handled;
}

bool MenuToolButton::eventFilter(QObject* watched, QEvent* event)
{
    // A row of views in the menu (a widget action) hears the pointer over it instead of the menu.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (menu() && widget && (widget == menu() || menu()->isAncestorOf(widget))) {
        switch (event->type()) {
        case QEvent::Show:
            if (widget != menu())
                break;
            m_menuPointer.reset();
            for (QWidget* row : menu()->findChildren<QWidget*>())
                row->installEventFilter(this);
            break;
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            m_menuPointer = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            break;
        default:
            break;
        }
    }
    return QToolButton::eventFilter(watched, event);
}

void MenuToolButton::leaveIfPointerGone()
{
    if (!testAttribute(Qt::WA_UnderMouse) || (menu() && menu()->isVisible()))
        return;
    const QPoint pointer = mapFromGlobal(m_menuPointer.value_or(QCursor::pos()));
    m_menuPointer.reset();
    if (rect().contains(pointer))
        return;
    setAttribute(Qt::WA_UnderMouse, false);
    QHoverEvent leave(QEvent::HoverLeave, QPointF(pointer), QPointF(mapToGlobal(pointer)), QPointF(pointer));
    QToolButton::event(&leave);
    update();
}
