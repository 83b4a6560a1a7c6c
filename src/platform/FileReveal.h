#pragma once
// Shows a file or folder selected in the user's file manager (freedesktop FileManager1 over D-Bus); with
// no file manager on the bus, opens the folder that holds it instead.

#include <QString>

namespace FileReveal {
// Returns at once; failures are not reported.
void reveal(const QString& path);
} // namespace FileReveal
