#pragma once
// Text that comes from outside (file contents, paths, names the user chose) put on a button or a menu
// item: Qt reads "&" there as the mark of an Alt shortcut, so "R&D" would show as "RD" and the control
// would gain Alt+D. Every such text passes through here.

#include <QString>

namespace MenuText {

// The text as it is to be shown, with each "&" doubled so it stays a character.
QString literal(const QString& text);
// A control's label as it reads: the shortcut mark dropped, a doubled "&" read as one.
QString shown(const QString& label);

} // namespace MenuText
