#pragma once
// Opens an address in the user's browser or a file in its application (QDesktopServices), without Qt's
// warning on standard error when the desktop names none: the caller says so in its own words (a link to
// copy), so the warning would only tell the terminal what the window already shows.

#include <QUrl>

namespace ExternalOpen {
// Whether a program took the address.
bool open(const QUrl& url);
} // namespace ExternalOpen
