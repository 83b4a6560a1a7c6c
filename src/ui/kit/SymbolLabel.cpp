#include "SymbolLabel.h"

#include "SymbolIcon.h"

#include <QEvent>

SymbolLabel::SymbolLabel(const QString& symbol, const QColor& tint, int size, QWidget* parent)
    : QLabel(parent), m_symbol(symbol), m_tint(tint), m_size(size)
{
    setFixedSize(size, size);
    setAlignment(Qt::AlignCenter);
    redraw();
}

void SymbolLabel::setSymbol(const QString& symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    redraw();
}

void SymbolLabel::setTint(const QColor& tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    redraw();
}

void SymbolLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // Moved to a screen of another pixel ratio: draw again at its resolution.
    if (event->type() == QEvent::ScreenChangeInternal)
        redraw();
}

void SymbolLabel::redraw()
{
    setPixmap(SymbolIcon::pixmap(m_symbol, m_tint, m_size, devicePixelRatioF()));
}
