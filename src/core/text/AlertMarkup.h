#pragma once
// The little markup of alert and caption texts: "**…**" makes the application's own words bold, and a
// backslash shows the character after it as written. Names, paths and messages from elsewhere go in through
// `literal`, so nothing a user typed turns into emphasis.

#include <QString>

namespace AlertMarkup {

// `value` as an alert text shows it: exactly as written.
QString literal(const QString& value);
// The text as rich text: everything escaped, "**…**" bold, line breaks kept. An unpaired marker stays as
// written.
QString toHtml(const QString& text);

} // namespace AlertMarkup
