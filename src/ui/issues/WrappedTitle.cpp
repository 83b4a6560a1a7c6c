#include "WrappedTitle.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

QStringList WrappedTitle::lines(const QString& text, const QFont& font, double width, int lines, bool* cut)
{
    QStringList result;
    if (cut)
        *cut = false;
    if (text.isEmpty() || lines < 1)
        return result;
    width = std::max(width, 1.0);
    const QFontMetricsF metrics(font);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const int end = line.textStart() + line.textLength();
        if (i == lines - 1 && end < text.size()) {
            // The rest of the text on one line, cut with "…" when it is wider.
            const QString rest = text.mid(line.textStart()).simplified();
            const QString elided = metrics.elidedText(rest, Qt::ElideRight, width);
            result.append(elided);
            if (cut)
                *cut = elided != rest;
        } else {
            result.append(text.mid(line.textStart(), line.textLength()).trimmed());
        }
    }
    layout.endLayout();
    return result;
}

WrappedTitleLabel::WrappedTitleLabel(int maxLines, QWidget* parent) : QLabel(parent), m_maxLines(maxLines)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WrappedTitleLabel::setFullText(const QString& text)
{
    if (text == m_full)
        return;
    m_full = text;
    updateGeometry(); // the minimum width follows the longest word
    relayout();
}

QSize WrappedTitleLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    const QMargins m = contentsMargins();
    // Like a wrapping label, it asks for a reading width, not for the whole title on one line.
    const int w = std::min(metrics.horizontalAdvance(m_full) + 1, metrics.averageCharWidth() * 40) +
                  m.left() + m.right();
    return QSize(w, heightForWidth(w));
}

QSize WrappedTitleLabel::minimumSizeHint() const
{
    // Narrow enough to give way to the buttons beside it, the rest elided; but never so narrow that an
    // ordinary word is broken across the lines ("Releas / e"). Only a word longer than a dozen letters
    // may still break.
    const QFontMetrics metrics(font());
    const QMargins m = contentsMargins();
    int word = 0;
    for (const QString& each : m_full.split(u' ', Qt::SkipEmptyParts))
        word = std::max(word, metrics.horizontalAdvance(each) + 1);
    const int floor = metrics.horizontalAdvance(u"…"_s) * 4;
    const int width = std::clamp(word, floor, std::max(floor, metrics.averageCharWidth() * 12));
    return QSize(width + m.left() + m.right(), metrics.lineSpacing() + m.top() + m.bottom());
}

int WrappedTitleLabel::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const qsizetype count = std::max<qsizetype>(
        1, WrappedTitle::lines(m_full, font(), width - m.left() - m.right(), m_maxLines).size());
    return int(count) * QFontMetrics(font()).lineSpacing() + m.top() + m.bottom();
}

void WrappedTitleLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    relayout();
}

void WrappedTitleLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        relayout();
    }
}

void WrappedTitleLabel::relayout()
{
    bool cut = false;
    const QStringList shown = WrappedTitle::lines(m_full, font(), contentsRect().width(), m_maxLines, &cut);
    setText(shown.join(u'\n'));
    setToolTip(cut ? m_full : QString());
}
