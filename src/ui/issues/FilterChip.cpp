/*
 * Paints a capsule button with a title and a count, and sizes it to its text up to a fixed width.
 * Measuring and painting share the fonts, insets and gap, so a change to one side has to be made
 * on the other. When room is short the count keeps its width and the title is elided.
 */
#include "FilterChip.h"

#include "ui/kit/AlertText.h"
#include "ui/kit/ViewStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int maxWidth = 160;
constexpr int hInset = 7;
constexpr int vInset = 2;
constexpr int gap = 4;

} // namespace

FilterChip::FilterChip(const QString& title, int count, bool selected, const QColor& tint, QWidget* parent)
    : QAbstractButton(parent), m_title(title), m_count(count), m_selected(selected), m_tint(tint)
{
    setCursor(Qt::PointingHandCursor);
    setToolTip(AlertText::plainToolTip(title));
    // The count and the on or off state are otherwise only painted, so the accessible name has to
    // spell them out.
    setAccessibleName(title + u' ' + QString::number(count) + u"개 "_s +
                      (selected ? u"필터 켜짐"_s : u"필터 꺼짐"_s));
    // Maximum makes the size hint the upper limit: a layout may narrow the chip but does not
    // stretch it.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

// The fonts as the painter will use them: what the role leaves open comes from the chip's own font, so
// measuring and drawing agree and a label that fits is not cut.
QFont FilterChip::titleFont() const
{
    return ViewStyle::font(ViewStyle::FontRole::caption).resolve(font());
}

QFont FilterChip::digitsFont() const
{
    return ViewStyle::font(ViewStyle::FontRole::caption2MonoDigits).resolve(font());
}

QSize FilterChip::sizeHint() const
{
    const QFontMetricsF title(titleFont());
    const QFontMetricsF digits(digitsFont());
    // The extra 1 covers painting, which rounds the count up by itself. With a title of 40.3 and a
    // count of 12.5 the width is 57 + 1 + 14 = 72; painting then leaves 58 - 4 - 13 = 41 for the
    // title, where 40 would cut it.
    const int width = int(std::ceil(title.horizontalAdvance(m_title) + gap +
                                    digits.horizontalAdvance(QString::number(m_count)))) +
                      1 + 2 * hInset;
    return {qMin(maxWidth, width), int(std::ceil(title.height())) + 2 * vInset};
}

QSize FilterChip::minimumSizeHint() const
{
    return {2 * hInset + 24, sizeHint().height()};
}

void FilterChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    QColor fill = m_tint;
    // Unselected, the tint's own alpha is scaled, so 0.5 becomes 0.06; selected, the fill is
    // opaque even for a translucent tint.
    if (!m_selected)
        fill.setAlphaF(m_tint.alphaF() * 0.12f);
    else
        fill.setAlphaF(1.0f);
    p.fillPath(capsule, fill);
    const QColor fg = m_selected ? QColor(Qt::white) : m_tint;

    const QFont digitsFont = this->digitsFont();
    const QString count = QString::number(m_count);
    const int countWidth = int(std::ceil(QFontMetricsF(digitsFont).horizontalAdvance(count)));
    const QRect inner = rect().adjusted(hInset, vInset, -hInset, -vInset);
    const QFont titleFont = this->titleFont();
    // The count's width is set aside first; a chip too narrow for both gives the title 0, not a
    // negative width.
    const int titleRoom = qMax(0, inner.width() - gap - countWidth);
    const QFontMetricsF titleMetrics(titleFont);
    const QString title = titleMetrics.horizontalAdvance(m_title) <= titleRoom
                              ? m_title
                              : titleMetrics.elidedText(m_title, Qt::ElideRight, titleRoom);
    p.setFont(titleFont);
    p.setPen(fg);
    p.drawText(QRect(inner.left(), inner.top(), titleRoom, inner.height()), Qt::AlignVCenter | Qt::AlignLeft,
               title);
    QColor countColor = fg;
    countColor.setAlphaF(fg.alphaF() * 0.7f);
    p.setFont(digitsFont);
    p.setPen(countColor);
    // Measured on the text as drawn, so the count follows a shortened title directly instead of
    // sitting at the right edge.
    const int titleWidth = int(std::ceil(titleMetrics.horizontalAdvance(title)));
    p.drawText(QRect(inner.left() + titleWidth + gap, inner.top(), countWidth + 2, inner.height()),
               Qt::AlignVCenter | Qt::AlignLeft, count);
}
