#pragma once
// The X server going away under the application (it died, or the session that ran it ended). Qt's X11
// platform ends the process on the spot when it finds its connection broken (exit status 1, from inside its
// event loop), which would leave the agents to the watchdog and the sender of a remote turn without a word.
// Watched, the broken connection is reported once as a Qt signal on the main thread instead, and Qt is told
// the connection is whole from then on, so its loop keeps serving while the application quits its own way.
// Should that quit not end the process within the limit, the process ends at once with status 1, as Qt
// would have ended it, and the child watchdog ends the agents.
//
// Qt asks libxcb whether the connection has an error; the executable answers in its place
// (xcb_connection_has_error, exported from it) for the application's own connection only. Xlib, which
// shares the connection, gets a handler that reports the loss instead of ending the process.

#include <QObject>
#include <chrono>

class DisplayLoss : public QObject {
    Q_OBJECT
public:
    explicit DisplayLoss(QObject* parent = nullptr);
    ~DisplayLoss() override;

    // Watches the application's X connection; false where it has none (Wayland, offscreen). On the main
    // thread, once the application object exists. `limit`: from the loss to the end of the process at most.
    bool watch(std::chrono::milliseconds limit);
    // Whether the X connection of the watched application broke.
    static bool happened();

signals:
    void displayLost();
};
