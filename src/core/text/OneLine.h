#pragma once
// A name drawn where one line is all there is (a row, a chip, a window's title): each line break it holds
// (a line feed, a carriage return or the pair, a next-line mark, the Unicode line and paragraph separators)
// is shown as "↵", so the name reads as the one line it is drawn on rather than as lines drawn over each
// other or a box.

#include <QString>

namespace OneLine {

QString of(const QString& text);

} // namespace OneLine
