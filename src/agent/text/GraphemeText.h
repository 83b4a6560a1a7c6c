#pragma once
// Counting and cutting text by user-perceived characters (grapheme clusters), so "\r\n", an emoji or a
// letter with combining marks each count as one.

#include <QString>
#include <QStringList>

namespace GraphemeText {

qsizetype count(const QString& text);
// The first `n` characters (the whole text when it is shorter).
QString left(const QString& text, qsizetype n);
// The text unchanged when it has at most `max` characters, else its first `max` and "…".
QString clip(const QString& text, qsizetype max);
// Splits at line feeds that are characters of their own; the LF of a CR LF pair is not a split point.
QStringList splitLines(const QString& text, Qt::SplitBehavior behavior);

} // namespace GraphemeText
