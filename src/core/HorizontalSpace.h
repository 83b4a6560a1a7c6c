#pragma once
// Horizontal white space as the readers of files and reports trim it: the tab and every Unicode space
// separator, never a line break.

#include <QChar>
#include <QStringView>

namespace HorizontalSpace {

bool isSpace(QChar c);
QStringView trimmed(QStringView text);
// Only blanks and tabs, for ids typed or pasted by hand: a line break inside is left for the validator to
// refuse.
QStringView trimmedBlanksAndTabs(QStringView text);

} // namespace HorizontalSpace
