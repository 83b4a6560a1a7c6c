#include "TintedWell.h"

#include <QPainter>
#include <QPainterPath>

TintedWell::TintedWell(ViewStyle::TintRole tint, qreal alpha, QWidget* parent)
    : QWidget(parent), m_tint(tint), m_alpha(alpha)
{}

void TintedWell::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = ViewStyle::tint(m_tint);
    fill.setAlphaF(float(m_alpha));
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(path, fill);
}
