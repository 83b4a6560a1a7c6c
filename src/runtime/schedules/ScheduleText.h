#pragma once
// The trims the schedule checks use: spaces and tabs only, or every kind of white space and line break.

#include <QString>

namespace ScheduleText {
// Unicode space separators and the tab; line breaks stay.
QString trimSpacesAndTabs(const QString& text);
QString trimWhiteSpaceAndLineBreaks(const QString& text);
} // namespace ScheduleText
