#pragma once
// Word, symbol and colour of an issue status as the graph views show it.

#include <issues/IssueStatus.h>

#include <QColor>
#include <QPixmap>
#include <QString>

namespace IssueGraphStatusStyle {

// "상태 없음" for unset, the word as written for other.
QString word(const IssueStatus& status);
QString symbol(const IssueStatus& status);
QColor color(const IssueStatus& status);
// The symbol drawn in the status colour; a bundled stand-in where the set lacks the symbol.
QPixmap pixmap(const IssueStatus& status, int logicalSize, qreal devicePixelRatio);
QColor purple();
QColor teal();

} // namespace IssueGraphStatusStyle
