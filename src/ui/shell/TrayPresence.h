#pragma once
// Tells when the desktop's tray may have gone or come back: the X tray's selection owner changed (a panel
// with a tray quit or started), or the StatusNotifier watcher left or joined the session bus. Whoever listens
// asks again whether a tray is there.

#include <QDBusConnection>
#include <QObject>

class TrayPresence : public QObject {
    Q_OBJECT
public:
    explicit TrayPresence(const QDBusConnection& bus, QObject* parent = nullptr);

    // The well-known name a StatusNotifier tray holds on the session bus.
    static QString watcherService();

signals:
    void changed();
};
