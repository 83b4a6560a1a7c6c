#include "RowButton.h"

#include <QHBoxLayout>
#include <QKeyEvent>

RowButton::RowButton(QWidget* parent) : QAbstractButton(parent), m_row(new QHBoxLayout(this))
{
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(6);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Reached by Tab like any button the pointer can press; a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    // A button's Button role would pass to the row's labels and draw them in ButtonText, over the colour
    // each label sets for WindowText; the row draws on the window like any other view.
    setBackgroundRole(QPalette::Window);
    setForegroundRole(QPalette::WindowText);
}

QSize RowButton::sizeHint() const
{
    return m_row->sizeHint();
}

QSize RowButton::minimumSizeHint() const
{
    return m_row->minimumSize();
}

void RowButton::paintEvent(QPaintEvent*) {}

void RowButton::keyPressEvent(QKeyEvent* event)
{
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
