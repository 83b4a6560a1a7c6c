#pragma once
// Shows a file or folder selected in the user's file manager (freedesktop FileManager1 over D-Bus); with
// no file manager on the bus, opens the folder that holds it with xdg-open instead. The caller learns once
// whether something took it, so it can say so and offer the path when nothing did.

#include <QString>
#include <functional>

namespace FileReveal {

// Told once: true when the file manager answered or xdg-open took the folder, false when neither did.
using Answer = std::function<void(bool shown)>;

// Returns at once; `answered` is called later, on this thread.
void reveal(const QString& path, Answer answered = {});

// Seam: the road reveal() takes, the desktop's unless a test puts its own in place.
std::function<void(const QString& path, Answer answered)>& road();

} // namespace FileReveal
