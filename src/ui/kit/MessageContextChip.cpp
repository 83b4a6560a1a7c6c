/*
 * Holds a content row in a widget that paints itself as a tinted, outlined capsule.
 */
#include "MessageContextChip.h"

#include "ViewStyle.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

MessageContextChip::MessageContextChip(QWidget* parent) : QWidget(parent), m_row(new QHBoxLayout(this))
{
    m_row->setContentsMargins(10, 5, 10, 5);
    m_row->setSpacing(5);
    m_row->setAlignment(Qt::AlignVCenter);
    setFont(ViewStyle::font(ViewStyle::FontRole::callout));
    // Maximum keeps a layout from stretching the chip past its content's width.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void MessageContextChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moved in by half a pixel, the outline of width 1 lies inside the widget instead of being cut
    // at its edge.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = capsule.height() / 2;
    painter.setPen(QPen(ViewStyle::tint(ViewStyle::TintRole::secondary, 0.12), 1));
    painter.setBrush(ViewStyle::tint(ViewStyle::TintRole::secondary, 0.06));
    painter.drawRoundedRect(capsule, radius, radius);
}
