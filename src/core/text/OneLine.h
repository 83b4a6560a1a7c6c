#pragma once
// A name drawn where one line is all there is (a row, a chip, a window's title): each line break it holds
// (a line feed, a carriage return or the pair, a next-line mark, the Unicode line and paragraph separators)
// is shown as "↵", so the name reads as the one line it is drawn on rather than as lines drawn over each
// other or a box.

#include <QString>

namespace OneLine {

QString of(const QString& text);
// A name someone else chose (a member of a workspace, a messenger account) drawn on one line: as `of`, and
// without the characters that set the direction of the text around them, so a right-to-left override in it
// cannot turn the rest of the row around.
QString name(const QString& text);
// The explicit direction marks, embeddings, overrides and isolates.
bool isDirectionControl(QChar c);

} // namespace OneLine
