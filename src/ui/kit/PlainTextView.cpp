#include "PlainTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <cmath>

PlainTextView::PlainTextView(QWidget* parent) : QTextEdit(parent)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setAcceptRichText(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PlainTextView::setText(const QString& text)
{
    if (text == m_text)
        return;
    if (!m_text.isEmpty() && text.startsWith(m_text)) {
        QTextCursor end(document());
        end.movePosition(QTextCursor::End);
        end.insertText(text.mid(m_text.size()));
    } else {
        setPlainText(text);
    }
    m_text = text;
    updateGeometry();
}

void PlainTextView::setTextColor(const QColor& color)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, color);
    setPalette(palette);
}

void PlainTextView::setMaxLines(int lines)
{
    m_maxLines = lines;
    updateGeometry();
}

int PlainTextView::heightForWidth(int width) const
{
    if (width <= 0)
        return 0;
    QTextDocument* doc = document();
    const qreal shown = doc->textWidth();
    // Setting a width lays the whole text out again even when it is the same width, so only a new one is set.
    const bool other = !qFuzzyCompare(shown, qreal(width));
    if (other)
        doc->setTextWidth(width);
    qreal height = doc->size().height();
    if (m_maxLines > 0) {
        // The height of the first lines of the first block, which is where a short note's lines sit.
        const qreal limit = m_maxLines * QFontMetricsF(font()).lineSpacing();
        height = std::min(height, limit);
    }
    if (other && shown > 0)
        doc->setTextWidth(shown);
    return int(std::ceil(height));
}

QSize PlainTextView::sizeHint() const
{
    const int width = this->width() > 0 ? this->width() : 400;
    return {width, heightForWidth(width)};
}

QSize PlainTextView::minimumSizeHint() const
{
    return {0, 0};
}

void PlainTextView::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    // The text never scrolls inside itself: its owner gives it the height it needs.
    verticalScrollBar()->setValue(0);
}
