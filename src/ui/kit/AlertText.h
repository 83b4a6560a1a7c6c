#pragma once
// Tool tips that show their text as written, also when it looks like markup to Qt.

#include <QString>

namespace AlertText {

// A tool tip that shows `text` as written: Qt reads a tip that looks like markup as rich text.
QString plainToolTip(const QString& text);

} // namespace AlertText
