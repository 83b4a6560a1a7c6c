#include "ElidedLabel.h"

#include <QEvent>
#include <cmath>

ElidedLabel::ElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent)
    : QLabel(parent), m_mode(mode)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString& text)
{
    m_full = text;
    setAccessibleName(text);
    elide();
    updateGeometry();
}

QSize ElidedLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const int natural = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_full)));
    return {natural + margins.left() + margins.right(), QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::showEvent(QShowEvent* event)
{
    QLabel::showEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        elide();
}

void ElidedLabel::elide()
{
    // Until it is shown the label has no width of its own yet: it holds the whole text.
    if (!isVisible()) {
        setText(m_full);
        return;
    }
    const int room = contentsRect().width();
    // The text's exact advance, not its rounded one: a text that fits is never cut.
    const bool fits = QFontMetricsF(font()).horizontalAdvance(m_full) <= room;
    setText(fits ? m_full : fontMetrics().elidedText(m_full, m_mode, room));
}
