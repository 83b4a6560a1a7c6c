#pragma once
// Horizontal white space as the readers of files and reports trim it: the tab and every Unicode space
// separator, never a line break.

#include <QChar>
#include <QStringView>

namespace HorizontalSpace {

bool isSpace(QChar c);
QStringView trimmed(QStringView text);
// Only blanks and tabs: for ids, labels and colours typed or pasted by hand, a line break inside is left for
// the validator to refuse; in git's reports, line breaks separate fields and stay.
QStringView trimmedBlanksAndTabs(QStringView text);

} // namespace HorizontalSpace
