#include "MetaBadge.h"

#include "ui/kit/ViewStyle.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int horizontalInset = 5;
constexpr int verticalInset = 1;
constexpr qreal radius = 3;

} // namespace

MetaBadge::MetaBadge(const QString& text, const QColor& tint, bool struck, QWidget* parent)
    : QWidget(parent), m_text(text), m_tint(tint), m_struck(struck)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void MetaBadge::set(const QString& text, const QColor& tint, bool struck)
{
    m_text = text;
    m_tint = tint;
    m_struck = struck;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QSize MetaBadge::sizeHint() const
{
    return size(m_text);
}

QSize MetaBadge::size(const QString& text)
{
    const QFontMetrics fm(ViewStyle::font(ViewStyle::FontRole::caption2));
    return {fm.horizontalAdvance(text) + 2 * horizontalInset, fm.height() + 2 * verticalInset};
}

int MetaBadge::paint(QPainter& painter, QPoint at, const QString& text, const QColor& tint, bool struck,
                     int maxWidth)
{
    const QFont font = ViewStyle::font(ViewStyle::FontRole::caption2);
    const QFontMetrics fm(font);
    QSize box = size(text);
    QString shown = text;
    if (maxWidth >= 0 && box.width() > maxWidth) {
        shown = fm.elidedText(text, Qt::ElideRight, qMax(0, maxWidth - 2 * horizontalInset));
        box.setWidth(maxWidth);
    }
    if (box.width() <= 2 * horizontalInset)
        return 0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = tint;
    fill.setAlphaF(tint.alphaF() * 0.12f);
    QPainterPath path;
    path.addRoundedRect(QRectF(at, box), radius, radius);
    painter.fillPath(path, fill);
    QFont f = font;
    f.setStrikeOut(struck);
    painter.setFont(f);
    painter.setPen(tint);
    painter.drawText(QRect(at + QPoint(horizontalInset, verticalInset),
                           box - QSize(2 * horizontalInset, 2 * verticalInset)),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
    painter.restore();
    return box.width();
}

void MetaBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, {0, (height() - size(m_text).height()) / 2}, m_text, m_tint, m_struck, width());
}
