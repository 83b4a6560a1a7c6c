#pragma once
// The end of a launcher's startup notification on X11: a launcher that starts vorn hands it an id
// (DESKTOP_STARTUP_ID) and shows a busy cursor until the application says it is up. A later start hands its
// id to the running vorn, which shows its window and ends the notification here. Nothing happens on
// another platform or for an empty id.

#include <QString>

class QWindow;

namespace StartupNotification {

// Marks `window` as the answer to `id` (the desktop's focus rules read its time stamp) and tells the
// launcher the start is complete.
void complete(const QString& id, QWindow* window);

// The message that ends `id` as the specification writes it: "remove: ID=" and the id, quoted when it
// holds a space, a quote or a backslash.
QByteArray removeMessage(const QString& id);

} // namespace StartupNotification
