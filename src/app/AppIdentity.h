#pragma once
// How the desktop knows the application: its name (X11's window class), the name shown in titles, and
// the desktop entry it was installed with (Wayland's app id), so panels show the entry's icon and name.

#include <QString>

namespace AppIdentity {

QString applicationName();
QString desktopEntryName();
// Sets them on the application; needs the application object.
void apply();

} // namespace AppIdentity
