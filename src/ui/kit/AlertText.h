#pragma once
// The body of an alert as rich text: everything escaped, then "**…**" made bold and line breaks kept, so the
// application's own notices keep their emphasis and text from outside can never become markup.

#include <QString>

namespace AlertText {

QString toHtml(const QString& text);
// A tool tip that shows `text` as written: Qt reads a tip that looks like markup as rich text.
QString plainToolTip(const QString& text);

} // namespace AlertText
