#pragma once
// An issue status's symbol as the graph views draw it, in the status colour of the shared table.

#include <issues/IssueStatus.h>

#include <QPixmap>

namespace IssueGraphStatusStyle {

// A bundled stand-in where the icon set lacks the symbol.
QPixmap pixmap(const IssueStatus& status, int logicalSize, qreal devicePixelRatio);

} // namespace IssueGraphStatusStyle
