#pragma once
// The coloured kind letter of a changed file, in a 16-point rounded square.

#include <git/GitWorkingTree.h>

#include <QColor>
#include <QPixmap>

namespace ChangeBadge {

QColor color(GitWorkingTree::Change::Kind kind);
void paint(QPainter* painter, const QRectF& square, const GitWorkingTree::Change& change);
QPixmap pixmap(const GitWorkingTree::Change& change, qreal devicePixelRatio);

} // namespace ChangeBadge
