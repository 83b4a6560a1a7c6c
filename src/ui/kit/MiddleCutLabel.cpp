#include "MiddleCutLabel.h"

#include <QEvent>
#include <cmath>

MiddleCutLabel::MiddleCutLabel(const QString& text, QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFullText(text);
}

void MiddleCutLabel::setFullText(const QString& text)
{
    m_full = text;
    setAccessibleName(text);
    elide();
    updateGeometry();
}

QSize MiddleCutLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const int natural = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_full)));
    return {natural + margins.left() + margins.right(), QLabel::sizeHint().height()};
}

QSize MiddleCutLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

void MiddleCutLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void MiddleCutLabel::showEvent(QShowEvent* event)
{
    QLabel::showEvent(event);
    elide();
}

void MiddleCutLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        elide();
}

void MiddleCutLabel::elide()
{
    // Until it is shown the label has no width of its own yet: it holds the whole text.
    if (!isVisible()) {
        setText(m_full);
        return;
    }
    const int room = contentsRect().width();
    // The text's exact advance, not its rounded one: a text that fits is never cut.
    const bool fits = QFontMetricsF(font()).horizontalAdvance(m_full) <= room;
    setText(fits ? m_full : fontMetrics().elidedText(m_full, Qt::ElideMiddle, room));
}
