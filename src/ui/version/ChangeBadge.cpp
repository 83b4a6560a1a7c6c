/*
 * Draws the badge of a changed file: its letter in full colour over a faint fill of the same
 * colour, which color() picks from the kind of change. pixmap() wraps paint() for callers that
 * need an image instead of a painter.
 */
#include "ChangeBadge.h"

#include "ui/kit/ViewStyle.h"

#include <QFontDatabase>
#include <QPainter>

using Kind = GitWorkingTree::Change::Kind;

namespace ChangeBadge {

QColor color(Kind kind)
{
    const QColor green(52, 199, 89), red(255, 59, 48), blue(0, 122, 255);
    switch (kind) {
    case Kind::added:
    case Kind::copied:
    case Kind::untracked:
        return green;
    case Kind::deleted:
    case Kind::conflict:
        return red;
    case Kind::renamed:
    case Kind::typeChanged:
        return blue;
    default:
        return ViewStyle::tint(ViewStyle::TintRole::orange);
    }
}

void paint(QPainter* painter, const QRectF& square, const GitWorkingTree::Change& change)
{
    const QColor tint = color(change.kind());
    QColor fill = tint;
    // The letter keeps the opaque tint, so only this copy is made translucent.
    fill.setAlphaF(0.15f);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRoundedRect(square, 3, 3);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(8);
    font.setBold(true);
    painter->setFont(font);
    painter->setPen(tint);
    painter->drawText(square, Qt::AlignCenter, change.badge());
    painter->restore();
}

QPixmap pixmap(const GitWorkingTree::Change& change, qreal devicePixelRatio)
{
    QPixmap out(qRound(16 * devicePixelRatio), qRound(16 * devicePixelRatio));
    // The ratio is set before painting so that drawing stays in 16 by 16 logical units. At ratio 2
    // the pixmap holds 32 by 32 pixels.
    out.setDevicePixelRatio(devicePixelRatio);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    paint(&painter, QRectF(0, 0, 16, 16), change);
    return out;
}

} // namespace ChangeBadge
