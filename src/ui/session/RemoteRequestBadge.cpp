/*
 * Draws a fixed-size text capsule: the constructor sets font, margins and tool tip, and painting
 * lays a translucent blue pill under the label's own text.
 */
#include "RemoteRequestBadge.h"

#include <ui/kit/ViewStyle.h>

#include <QPainter>

RemoteRequestBadge::RemoteRequestBadge(const QString& help, QWidget* parent)
    : QLabel(QStringLiteral("원격 요청"), parent)
{
    QFont f = ViewStyle::font(ViewStyle::FontRole::caption2);
    f.setWeight(QFont::Medium);
    setFont(f);
    setContentsMargins(6, 2, 6, 2);
    setToolTip(help);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void RemoteRequestBadge::paintEvent(QPaintEvent* event)
{
    {
        // This painter must end before QLabel::paintEvent() opens its own on the same widget,
        // hence the inner scope.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = ViewStyle::tint(ViewStyle::TintRole::blue);
        fill.setAlphaF(0.18);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        const QRectF r = QRectF(rect());
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
    QLabel::paintEvent(event);
}
